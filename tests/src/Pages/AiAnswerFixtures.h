#pragma once
// Answers of the outside tooth segmentation program for tests: those of a
// run of the stand-in made dense and ragged, and a program that answers with
// prepared files.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "ZtAiSegExchange.h"
#include "ZtFileUtil.h"

namespace aifx {

namespace fs = std::filesystem;

// The answers of both jaws in `res` written into `prepared`, each tooth's
// outline and landmarks as `reshape` makes them (it is given the label and
// changes the two lists in place). Gives the longest outline written (0: the
// answers could not be read or written).
using AnswerReshape = std::function<void(int label, std::vector<ZtPoint>& outline, std::vector<ZtPoint>& marks)>;
inline size_t WriteReshapedAnswer(const fs::path& res, const fs::path& prepared, const AnswerReshape& reshape)
{
    fs::create_directories(prepared);
    size_t longest = 0;
    const auto list = [](const std::vector<ZtPoint>& pts) {
        std::string s = "[";
        for (const ZtPoint& p : pts) {
            char point[128];
            std::snprintf(point, sizeof point, "[%.17g,%.17g,%.17g]", p.x, p.y, p.z);
            s += (s.size() > 1 ? "," : "") + std::string(point);
        }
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
        for (const auto& [label, original] : read.outlines) {
            std::vector<ZtPoint> outline = original;
            const auto found = read.landmarks.find(label - 1);
            std::vector<ZtPoint> marks = found == read.landmarks.end() ? std::vector<ZtPoint>{} : found->second;
            reshape(label, outline, marks);
            longest = std::max(longest, outline.size());
            seg += std::string(seg.back() == '[' ? "" : ",") + R"({"label":)" + std::to_string(label) +
                   R"(,"outline":)" + list(outline) + R"(,"landmarks":)" + list(marks) + "}";
        }
        if (!ztfile::WriteFileAtomically(ztai::SegPath(prepared, name), seg + "]}")) return 0;
    }
    return longest;
}

// The same with every outline made dense and ragged: `points` points a
// tooth, each off the margin alternately inwards and outwards by a quarter
// millimetre, so that the nearest jaw vertices zigzag.
inline size_t WriteDenseRaggedAnswer(const fs::path& res, const fs::path& prepared, size_t points = 4000)
{
    return WriteReshapedAnswer(res, prepared, [points](int, std::vector<ZtPoint>& outline, std::vector<ZtPoint>&) {
        std::vector<ZtPoint> dense = ztai::ResampleClosedPolyline(outline, points);
        ZtPoint centre;
        for (const ZtPoint& p : outline) centre = centre + p.ToVector() / double(outline.size());
        for (size_t i = 0; i < dense.size(); ++i) {
            ZtVector out = dense[i] - centre;
            out.Normalize();
            dense[i] = dense[i] + out * (i % 2 ? 0.25 : -0.25);
        }
        outline = std::move(dense);
    });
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
