// The one source of each precompiled-header target: the header set is
// compiled once here and reused by every target that names the set.
