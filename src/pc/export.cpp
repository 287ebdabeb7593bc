#include "pc/export.h"

#include <utility>

namespace pc {

namespace {
PictureExport& hook() {
  static PictureExport h;
  return h;
}
}  // namespace

void set_picture_export(PictureExport h) { hook() = std::move(h); }

void export_picture(const std::string& dos_name) {
  if (hook()) hook()(dos_name);
}

}  // namespace pc
