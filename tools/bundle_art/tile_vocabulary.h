#pragma once
// The tile vocabulary of a tile set: which corner combinations, squares and street pieces
// it holds, as frame names the tile layer decodes ("tile_1x1_gcgc_0_0_00",
// "street_1x1_g_00000001_0_g", "bridge_1x1_w_00010001_0_s").
#include <string>
#include <vector>

#include "manifest.h"

namespace bundleart {

struct TileName {
    std::string name;  // without extension
    std::string kind;  // "tile", "street" or "bridge"
};

// Parameters (all optional, comma lists):
//   slopes=g,e     grounds drawn flat and at every slope (corner heights 0 or half a step)
//   flat=w         grounds drawn flat only
//   pairs=ge,gw    two grounds, every mix of corners, flat
//   cliffs=gc      two grounds, every mix, the first one a height step above the second
//   subtypes=g1,w1 a ground with corners of subtype 0 or the digit, every mix, flat
//   squares=2x2:g+w+w1,5x5:g   larger flat squares of one ground ("w1": subtype 1)
//   variants=g:2   more variants of a flat one-ground tile
//   streets=g,s    street keys; streetgrounds=g: the grounds of street pieces;
//   bridges=w      the grounds of bridge pieces. Each gets the eight single and the four
//                  straight pieces.
//   streetslopes=g grounds whose slopes a street climbs (two opposite edges level, half a
//                  step apart): the pieces from each level edge and the straight one
//   shores=gw      two grounds, every flat mix: the eight single bridge pieces
bool tileVocabulary(const Params& params, std::vector<TileName>* out, std::string* error);

// The directions a street on a one-tile frame can connect towards, from its four height
// characters in name order: an edge direction where that edge is level, and on a flat tile
// the corner directions too (a street leaves a tile only over a level edge or corner).
unsigned levelEdges(const std::string& heights);

// The decoded corners of a tile name, for drawing: (W+1)*(H+1) entries row by row.
struct TileCorners {
    std::string kind;
    int width = 1, height = 1;
    std::string grounds;         // one key per corner
    std::string subtypes;        // one digit per corner (tiles)
    std::vector<float> heights;  // in height steps (a character c is 1/(c-'0'), '0' is 0)
    unsigned mask = 0;           // streets and bridges: connection bits
    char street = 0;             // streets and bridges: street key
};
bool decodeTileName(const std::string& name, TileCorners* out);

}  // namespace bundleart
