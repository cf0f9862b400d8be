#pragma once
// Photographs of a generated case: drawn pictures in place of the clinic's
// photographs of a phase folder (front, left and right bite photographs, the
// panoramic and the cephalometric X-ray), written as the JPEG files the case
// folder names them by. For tests and the demo case.
#include <filesystem>
#include <string>

namespace jawgen {

// Writes "Anterior.jpg", "Left.jpg", "Right.jpg", "Panoramic.jpg" and
// "Cephalometric.jpg" into the folder (created when missing); each file goes
// through a temporary file and a rename. False, with the reason, when one
// cannot be written.
bool WriteCasePhotos(const std::filesystem::path& folder, std::string* error = nullptr);

}  // namespace jawgen
