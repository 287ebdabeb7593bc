// Saved pictures handed to the host.
//
// The saving code calls export_picture with the DOS name of each picture it
// has just stored under its final name; the host, when asked to (--export),
// writes a copy in a format of today. The station's own file stays as it is.
#pragma once
#include <functional>
#include <string>

namespace pc {

using PictureExport = std::function<void(const std::string& dos_name)>;
void set_picture_export(PictureExport hook);  // nullptr: none
void export_picture(const std::string& dos_name);

}  // namespace pc
