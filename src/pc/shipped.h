// The files shipped with the programs: the graphics driver files and the
// user guide. The host says where it found them (installed, or the source
// tree of a build); the setup program copies them onto the station's drive.
#pragma once
#include <string>
#include <vector>

namespace pc::shipped {

void set_driver_folder(const std::string& host_dir);
std::string driver_folder();  // "" when the host found none
// Names of the shipped driver files that DOS can name ("VGA32K.B4"), sorted.
std::vector<std::string> driver_names();
// Copies a shipped driver file to a DOS name through the DOS services
// (written safely). A DOS error code: 0, 2 when there is no such shipped
// file, or the code of the failed create, write or close.
int copy_driver(const std::string& name, const std::string& dos_target);

void set_guide_folder(const std::string& host_dir);
std::string guide_folder();  // "" when the host found none
// Copies the shipped user guides (VORDADOC.*) that the current directory
// does not hold yet, so that "?" finds them; a guide already there is never
// replaced. 0, or the DOS error code of the first copy that failed.
int copy_missing_guides();

}  // namespace pc::shipped
