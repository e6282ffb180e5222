/*
 * Carries an update from the manifest to the restart. The site address is first turned into a
 * policy, then a chain of checks runs in which the first failure sets the error and skips the
 * rest. Only the last branch downloads, and any error becomes the returned message, while success
 * goes on to the exit callback and the restart.
 */
#include "app/update.h"

#include <boost/url/parse.hpp>

#include "base/format.h"
#include "base/text.h"
#include "site/manifest_signature.h"
#include "site/release_key.h"
#include "site/restart.h"
#include "site/self_update.h"
#include "site/site.h"
#include "site/update_check.h"
#include "sys/console.h"
#include "ui/lang.h"

namespace strelvane::app {
namespace {

// Where the site lives decides what an update may be fetched over: a
// manifest read in the clear could name any file with any digest, so the
// site must be https, unless it is on this machine (a local server).
struct sitePolicy {
  bool trusted = false;
  // Handed to selfUpdate; true only for a loopback site.
  bool allowPlainHTTP = false;
};

sitePolicy policyFor(const std::string& site) {
  auto url = boost::urls::parse_uri(site);
  if (!url) return {};
  const bool https = url->scheme() == "https";
  bool loopback = false;
  if (url->host_type() == boost::urls::host_type::ipv4) {
    loopback = url->host_ipv4_address().is_loopback();
  } else if (url->host_type() == boost::urls::host_type::ipv6) {
    loopback = url->host_ipv6_address().is_loopback();
  } else {
    // The name is compared as text and not resolved, so other names for this machine do not count
    // as loopback.
    loopback = url->encoded_host() == "localhost";
  }
  return {https || loopback, loopback};
}

}  // namespace

progressLine::progressLine(std::string label, std::function<void(std::string_view)> write)
    : label_(std::move(label)), write_(std::move(write)) {}

void progressLine::operator()(double fraction) {
  const int p = static_cast<int>(fraction * 100);
  // A move from 10 to 14 prints nothing, one from 14 to 15 does.
  if (p / 5 == last_ / 5) return;  // integer division: -1 and 0..4 share a step
  last_ = p;
  write_(Sprintf("\r %s  %3d%%", label_.c_str(), p));
}

std::string doUpdate(const session& s, const proto::remoteVersion& m, std::stop_token stop,
                     const std::function<void()>& beforeRestart) {
  const std::string text = sanitize(m.Text);  // the site's words
  const std::string label = ui::txf("downloading %s", "%s を取ってきています", text.c_str());
  // Shown at once, since the progress line stays silent below 5 %.
  sys::out("\n " + label);
  const std::string address = site::siteURL(s.server);
  const sitePolicy policy = policyFor(address);
  Error err;
  const auto file = m.Files.find(site::platformKey());
  if (!policy.trusted) {
    err = Error("refusing to update from a site without https: " + address);
  } else if (site::releaseKey().empty()) {
    err = Error(ui::tx("this build has no release key and cannot update itself",
                       "このビルドにはリリース鍵がないので、自分を更新できません"));
  } else if (Error refused = site::VerifyManifest(m, site::releaseKey())) {
    err = refused;
  } else if (file == m.Files.end()) {
    err = Error("no build for " + site::platformKey());
  } else {
    progressLine progress(label, [](std::string_view line) { sys::out(line); });
    // std::ref keeps last_ in this one object; a copy of the callable would carry its own.
    err = site::selfUpdate(file->second, std::ref(progress), policy.allowPlainHTTP, std::move(stop));
  }
  if (err) {
    return ui::tx("could not update: ", "更新できませんでした: ") + sanitize(err.text()) + "\n " +
           ui::tx("you can also get the new one at ", "新しいものはここからも取れます: ") + address +
           "download/";
  }
  sys::out("\n " + ui::txf("updated to %s. restarting...", "%s にしました。起動し直します…", text.c_str()) +
           "\n");
  // Has to run first, because the restart does not return.
  if (beforeRestart) beforeRestart();
  site::restart();
}

}  // namespace strelvane::app
