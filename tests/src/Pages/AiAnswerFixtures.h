#pragma once
// Answers of the outside tooth segmentation program for tests: those of a
// run of the stand-in made dense and ragged, and a program that answers with
// prepared files.
#include <filesystem>
#include <string>
#include <vector>

#include "ZtAiSegExchange.h"
#include "ZtFileUtil.h"

namespace aifx {

namespace fs = std::filesystem;

// The answers of both jaws in `res` written into `prepared` with every
// outline made dense and ragged: `points` points a tooth, each off the margin
// alternately inwards and outwards by a quarter millimetre, so that the
// nearest jaw vertices zigzag. Gives the densest outline written (0: the
// answers could not be read or written).
inline size_t WriteDenseRaggedAnswer(const fs::path& res, const fs::path& prepared, size_t points = 4000)
{
    fs::create_directories(prepared);
    size_t densest = 0;
    const auto list = [](const std::vector<ZtPoint>& pts) {
        std::string s = "[";
        for (const ZtPoint& p : pts)
            s += (s.size() > 1 ? ",[" : "[") + std::to_string(p.x) + "," + std::to_string(p.y) + "," +
                 std::to_string(p.z) + "]";
        return s + "]";
    };
    for (const char* name : {ztai::kUpperName, ztai::kLowerName}) {
        ztai::JawAnswerRead read;
        std::error_code ec;
        if (!ztai::ReadAnswer(ztai::LabelledJawPath(res, name), ztai::SegPath(res, name), read)) return 0;
        fs::copy_file(ztai::LabelledJawPath(res, name), ztai::LabelledJawPath(prepared, name),
                      fs::copy_options::overwrite_existing, ec);
        if (ec) return 0;
        std::string seg = R"({"format":"varnello-aiseg","version":1,"teeth":[)";
        for (const auto& [label, outline] : read.outlines) {
            std::vector<ZtPoint> dense = ztai::ResampleClosedPolyline(outline, points);
            ZtPoint centre;
            for (const ZtPoint& p : outline) centre = centre + p.ToVector() / double(outline.size());
            for (size_t i = 0; i < dense.size(); ++i) {
                ZtVector out = dense[i] - centre;
                out.Normalize();
                dense[i] = dense[i] + out * (i % 2 ? 0.25 : -0.25);
            }
            densest = std::max(densest, dense.size());
            const auto marks = read.landmarks.find(label - 1);
            seg += std::string(seg.back() == '[' ? "" : ",") + R"({"label":)" + std::to_string(label) +
                   R"(,"outline":)" + list(dense) + R"(,"landmarks":)" +
                   list(marks == read.landmarks.end() ? std::vector<ZtPoint>{} : marks->second) + "}";
        }
        if (!ztfile::WriteFileAtomically(ztai::SegPath(prepared, name), seg + "]}")) return 0;
    }
    return densest;
}

// Makes `program` a program that waits `seconds`, then answers with the
// files of the folder "prepared" beside it (copied into its result folder).
inline bool AnswerWithPreparedFiles(const fs::path& program, int seconds = 0)
{
    std::string script = "#!/bin/sh\n";
    if (seconds > 0) script += "sleep " + std::to_string(seconds) + "\n";
    script += "cp \"$(dirname \"$0\")\"/prepared/* \"$(dirname \"$0\")\"/res/\n";
    if (!ztfile::WriteFileAtomically(program, script)) return false;
    std::error_code ec;
    fs::permissions(program, fs::perms::owner_all, ec);
    return !ec;
}

}  // namespace aifx
