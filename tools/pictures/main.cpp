// make_test_pictures: writes the project's test pictures into a folder.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>

#include "synth/picture.hpp"
#include "synth/test_pictures.hpp"

// Saves the pictures of synth::standard_test_pictures() under their own names in one folder and
// prints each path after its file is written, so on a failure stdout lists what was finished. The
// format is passed on to save_picture only through the extension of the path.
int main(int argc, char** argv) {
    std::string dir = ".", ext = ".bmp";
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            std::printf("usage: make_test_pictures [DIR] [--png|--ppm]\n"
                        "Writes colour bars, a gray ramp, a resolution chart and a photograph-like\n"
                        "picture at 320x256 and at the fax size 1810x905 into DIR (default .).\n");
            return 0;
        }
        // An argument matching no option becomes the folder, and later ones win: "a --png b"
        // writes .png names into b.
        if (a == "--png") ext = ".png";
        else if (a == "--ppm") ext = ".ppm";
        else dir = a;
    }
    try {
        // Creates missing parent folders too; a folder that already exists is no error.
        std::filesystem::create_directories(dir);
        for (const auto& np : synth::standard_test_pictures()) {
            const std::string path = dir + "/" + np.name + ext;
            synth::save_picture(np.picture, path);
            std::printf("%s\n", path.c_str());
        }
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make_test_pictures: %s\n", e.what());
        return 2;
    }
}
