#pragma once
// File helpers of the screenshot gallery.
#include <string>

// Saves the image file at the path (UTF-8) into the photo album; logs "error" when that
// fails, else the new photo's URL. False when the file cannot be read or saved.
bool saveImageToPhotoAlbum(const std::string& path);

// Removes the file or folder at the path; errors are ignored.
void deleteFile(const std::string& path);
