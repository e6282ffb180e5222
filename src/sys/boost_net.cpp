// Asio's and Beast's own non-template code, compiled once here instead of
// inline in every file that uses them (their separate-compilation mode, set
// for those files by the boost_net target).
#include <boost/asio/impl/src.hpp>
#include <boost/asio/ssl/impl/src.hpp>
#include <boost/beast/src.hpp>
