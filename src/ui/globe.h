// The rotating globe of the search screen: a text-drawn earth with seven
// rough continents, a grid over the sea and a beam sweeping across it.
#pragma once

#include <string>
#include <vector>

namespace strelvane::ui {

// The scene `width` wide (at least 60): globe rows (max(9, height)) centred,
// then the "WORLD SEARCH" caption; `t` seconds into the search.
std::vector<std::string> searchScene(int width, int height, double t);

// Row `row` of a globe D columns wide and R rows high at time `t`: dim
// rim, land and grid glyphs, the beam column (seven columns a second) bold.
std::string searchGlobeRow(int row, int D, int R, double t);

// True when (longitude, latitude) in degrees lies inside one of the outlines.
bool searchLand(double lon, double lat);

}  // namespace strelvane::ui
