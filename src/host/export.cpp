// --export: every picture the station saves also goes to a folder as PNG.
#include "host/internal.h"
#include "host/picture_files.h"
#include "pc/dos.h"
#include "pc/export.h"

namespace host {

void set_up_picture_export(const Options& options) {
  pc::set_picture_export([options](const std::string& dos_name) {
    const size_t cut = dos_name.find_last_of("\\:");
    const std::string leaf = cut == std::string::npos ? dos_name : dos_name.substr(cut + 1);
    const std::string target = options.export_dir + "/" + export_name(leaf);
    std::string error;
    RgbPicture picture;
    const std::string source = pc::dos::host_path(dos_name);
    // A copy that cannot be made is said; the station's own file is saved all the same.
    if (source.empty() || !read_station_bmp(source, picture, error) ||
        !write_png(target, picture, error))
      detail::say(options, "no PNG copy of " + dos_name + ": " +
                               (error.empty() ? std::string("it cannot be found") : error));
  });
}

}  // namespace host
