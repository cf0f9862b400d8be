#pragma once
// Synthetic patient photographs: intraoral views (front, sides, upper and
// lower arch), face pictures, a panoramic and a cephalometric radiograph,
// drawn as JPEG files under the names a phase folder holds. Needs a Qt GUI
// application object (fonts are not used, the JPEG writer is a plug-in).
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace photogen {

// "Anterior.jpg", "Cephalometric.jpg", ... "Upper.jpg": the ten photographs of a phase.
const std::vector<std::string>& PhotoNames();

// Writes every photograph of PhotoNames that the folder lacks; the seed
// varies the pictures a little. False (and why) when one cannot be written.
bool WritePhotos(const std::filesystem::path& folder, std::uint64_t seed = 1, std::string* error = nullptr);

}  // namespace photogen
