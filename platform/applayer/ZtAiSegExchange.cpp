#include "ZtAiSegExchange.h"

#include <cmath>
#include <cstring>

#include <json/value.h>
#include <json/writer.h>

#include "ZtFileUtil.h"
#include "ZtJson.h"
#include "ZtModel.h"
#include "ZtModelEntities.h"
#include "ZtStl.h"

namespace ztai {

namespace {

constexpr const char* kFormat = "varnello-aiseg";
constexpr int kVersion = 1;
constexpr size_t kStlHeader = 80;
constexpr size_t kStlRecord = 50;

std::string Stem(const std::string& name)
{
    const size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

Json::Value PointList(const std::vector<ZtPoint>& pts)
{
    Json::Value list(Json::arrayValue);
    for (const ZtPoint& p : pts) {
        Json::Value xyz(Json::arrayValue);
        for (int k = 0; k < 3; ++k) xyz.append(p[k]);
        list.append(xyz);
    }
    return list;
}

bool ReadPointList(const Json::Value* v, std::vector<ZtPoint>& out)
{
    if (!v || !v->isArray() || v->size() > kMaxPointsPerList) return false;
    out.clear();
    out.reserve(v->size());
    for (const Json::Value& xyz : *v) {
        if (!xyz.isArray() || xyz.size() != 3) return false;
        double c[3];
        for (Json::ArrayIndex k = 0; k < 3; ++k) {
            if (!xyz[k].isNumeric()) return false;
            c[k] = xyz[k].asDouble();
            if (!std::isfinite(c[k])) return false;
        }
        out.emplace_back(c[0], c[1], c[2]);
    }
    return true;
}

bool ReadSeg(const fs::path& file, Outlines& outlines, Landmarks& landmarks)
{
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(file, ec);
    if (ec || size > kMaxSegFileBytes) return false;
    const auto text = ztfile::ReadWholeFile(file);
    if (!text) return false;
    const auto root = ztjson::Parse(*text);
    if (!root || !root->isObject()) return false;
    const Json::Value* format = ztjson::Member(*root, "format");
    if (!format || !format->isString() || format->asString() != kFormat) return false;
    const auto version = ztjson::AsInt(ztjson::Member(*root, "version"));
    if (!version || *version != kVersion) return false;
    const Json::Value* teeth = ztjson::Member(*root, "teeth");
    if (!teeth || !teeth->isArray()) return false;
    for (const Json::Value& t : *teeth) {
        const auto label = ztjson::AsInt(ztjson::Member(t, "label"));
        if (!label || *label < 0 || *label > kMaxLabel || outlines.count(*label)) return false;
        std::vector<ZtPoint> outline, marks;
        if (!ReadPointList(ztjson::Member(t, "outline"), outline)) return false;
        if (!ReadPointList(ztjson::Member(t, "landmarks"), marks)) return false;
        outlines[*label] = std::move(outline);
        if (*label >= 1) landmarks[*label - 1] = std::move(marks);
    }
    return true;
}

// The labelled jaw: the geometry through the STL reader, the labels from the
// attribute word of each triangle record (a triangle the reader skipped has
// no face and its label is dropped with it).
bool ReadLabelledJaw(const fs::path& file, ToothMeshes& meshes)
{
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(file, ec);
    if (ec || size > kMaxLabelledJawBytes) return false;
    const auto bytes = ztfile::ReadWholeFile(file);
    if (!bytes) return false;
    ZtMesh jaw;
    const ZtStlReadResult read = ztstl::ReadFromMemory(*bytes, jaw);
    if (!read.Ok() || !read.binary) return false;
    const size_t triangles = size_t(read.fileTriangles);
    if (bytes->size() < kStlHeader + 4 + triangles * kStlRecord) return false;
    std::map<int, std::vector<int>> facesOf;
    size_t skip = 0;
    int face = 0;
    for (size_t t = 0; t < triangles; ++t) {
        if (skip < read.skipped.size() && size_t(read.skipped[skip]) == t) {
            ++skip;
            continue;
        }
        std::uint16_t label = 0;
        std::memcpy(&label, bytes->data() + kStlHeader + 4 + t * kStlRecord + 48, 2);
        if (label > kMaxLabel) return false;
        if (label > 0) facesOf[label].push_back(face);
        ++face;
    }
    for (const auto& [label, faces] : facesOf) {
        std::vector<int> subToJaw;
        std::shared_ptr<ZtMesh> tooth = jaw.CreateSubMesh(faces, subToJaw);
        if (tooth) meshes[label] = std::move(tooth);
    }
    return true;
}

}  // namespace

int LabelToFdi(int label, bool upper)
{
    if (label < 1 || label > kMaxLabel) return -1;
    const int quadrant = label <= 8 ? (upper ? 1 : 3) : (upper ? 2 : 4);
    return quadrant * 10 + (label <= 8 ? label : label - 8);
}

int FdiToLabel(int fdi)
{
    const int quadrant = fdi / 10, position = fdi % 10;
    if (position < 1 || position > 8) return 0;
    switch (quadrant) {
    case 1:
    case 3: return position;
    case 2:
    case 4: return position + 8;
    default: return 0;
    }
}

fs::path LabelledJawPath(const fs::path& resultFolder, const std::string& name)
{
    return resultFolder / (Stem(name) + ".stl");
}

fs::path SegPath(const fs::path& resultFolder, const std::string& name) { return resultFolder / (Stem(name) + ".seg"); }

bool WriteAnswer(const fs::path& resultFolder, const std::string& name, const ZtMesh& jaw, const JawAnswer& answer,
                 std::string* error)
{
    std::error_code ec;
    fs::create_directories(resultFolder, ec);
    std::string stl = ztstl::ToBinary(jaw);
    const size_t n = size_t(jaw.GetFaceCount());
    if (answer.faceLabels.size() != n || stl.size() < kStlHeader + 4 + n * kStlRecord) {
        if (error) *error = "one label per face is needed";
        return false;
    }
    for (size_t t = 0; t < n; ++t) {
        const std::uint16_t label = std::uint16_t(answer.faceLabels[t]);
        std::memcpy(stl.data() + kStlHeader + 4 + t * kStlRecord + 48, &label, 2);
    }
    if (!ztfile::WriteFileAtomically(LabelledJawPath(resultFolder, name), stl, error)) return false;

    Json::Value root(Json::objectValue);
    root["format"] = kFormat;
    root["version"] = kVersion;
    Json::Value teeth(Json::arrayValue);
    for (const auto& [label, outline] : answer.outlines) {
        Json::Value t(Json::objectValue);
        t["label"] = label;
        t["outline"] = PointList(outline);
        const auto marks = answer.landmarksByLabel.find(label);
        t["landmarks"] = PointList(marks == answer.landmarksByLabel.end() ? std::vector<ZtPoint>{} : marks->second);
        teeth.append(t);
    }
    root["teeth"] = teeth;
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    return ztfile::WriteFileAtomically(SegPath(resultFolder, name), Json::writeString(builder, root), error);
}

}  // namespace ztai

bool FuncOutPutCutToothData::OutPutData(ZtModel* model, std::string folder, std::vector<std::string>& names, bool)
{
    if (!model) return false;
    const ZtJaw* upper = nullptr;
    const ZtJaw* lower = nullptr;
    for (const ZtJaw* jaw : model->GetJaws()) {
        if (!jaw || jaw->IsDeleted()) continue;
        (jaw->IsUp() ? upper : lower) = jaw;
    }
    if (!upper && !lower) return false;
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    std::vector<std::string> written;
    for (const auto& [jaw, name] : {std::pair{upper, ztai::kUpperName}, std::pair{lower, ztai::kLowerName}}) {
        if (!jaw) continue;
        if (!ztstl::WriteBinary(std::filesystem::path(folder) / name, *jaw)) return false;
        written.push_back(name);
    }
    names = std::move(written);
    return true;
}

bool FuncOutPutCutToothData::InPutData(const std::string& firstPath, const std::string& secondPath,
                                       ztai::Outlines& outlines, ztai::Landmarks& landmarks,
                                       ztai::ToothMeshes& toothMeshes)
{
    ztai::Outlines o;
    ztai::Landmarks l;
    ztai::ToothMeshes m;
    if (!ztai::ReadLabelledJaw(firstPath, m) || !ztai::ReadSeg(secondPath, o, l)) return false;
    outlines = std::move(o);
    landmarks = std::move(l);
    toothMeshes = std::move(m);
    return true;
}
