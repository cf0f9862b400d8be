// The answer of the outside tooth segmentation program: the input is the
// outlines-and-landmarks text of one jaw, read beside a small labelled jaw.
// Whatever it says, an answer read holds labels 0..16, finite points, no
// outline of more than the points a tooth needs and no more landmarks than
// a tooth has; reading never throws.
#include <cmath>
#include <fstream>

#include "FuzzSupport.h"
#include "ZtAiSegExchange.h"
#include "ZtStl.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool quiet = (fuzz::QuietLogs(), true);
    (void)quiet;
    static const std::filesystem::path stl = [] {
        ZtMesh tetra;
        tetra.SetGeometry({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {{0, 2, 1}, {0, 1, 3}, {1, 2, 3}, {2, 0, 3}});
        ztai::JawAnswer labels;
        labels.faceLabels = {0, 1, 1, 16};
        ztai::WriteAnswer(fuzz::Scratch(), "u.stl", tetra, labels);
        return ztai::LabelledJawPath(fuzz::Scratch(), "u.stl");
    }();
    const std::string_view bytes = fuzz::Bytes(data, size);
    const auto seg = ztai::SegPath(fuzz::Scratch(), "u.stl");
    {
        std::ofstream out(seg, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), std::streamsize(bytes.size()));
    }
    ztai::JawAnswerRead read;
    if (ztai::ReadAnswer(stl, seg, read)) {
        if (read.meshes.size() != 2 || read.cancelled) std::abort();
        for (const auto& [label, outline] : read.outlines) {
            if (label < 0 || label > ztai::kMaxLabel || outline.size() > ztai::kMaxOutlinePoints) std::abort();
            for (const ZtPoint& p : outline)
                if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) std::abort();
        }
        for (const auto& [key, marks] : read.landmarks) {
            if (key < 0 || key >= ztai::kMaxLabel || marks.size() > ztai::kMaxLandmarks) std::abort();
            for (const ZtPoint& p : marks)
                if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) std::abort();
        }
    }
    return 0;
}
