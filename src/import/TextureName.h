#pragma once
// Finds the image file a material names, the way modelling tools write the
// names: relative to the texture folder, with Windows separators, or as a
// path on the author's machine. No GL; the importer hands what it finds to
// the file texture.

#include <string>
#include <vector>

// The first of these that is a file, trying each directory in order and,
// within one, each form in order: the directory followed by `name` as given;
// by `name` with every backslash read as a folder separator (".\wood.png",
// "maps\wood.png"); by the file name alone, after the last slash or
// backslash ("C:\Users\me\wood.png", "/home/me/wood.png", a "maps/wood.png"
// whose folder is missing). Directories are prefixed unchanged, so each ends
// with "/". Returns the path found in lexically normal form ("./" and
// "x/../" taken out), so that one file named two ways is one texture; or ""
// when `name` is empty or nothing is found.
std::string findTextureFile(const std::string& name, const std::vector<std::string>& directories);
