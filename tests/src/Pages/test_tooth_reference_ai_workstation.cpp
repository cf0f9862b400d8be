// "AI分牙" of the tooth reference page in the running workstation on an X
// display (xvfb): the page opened from its tool-bar button on a generated
// case, the button clicked. A program answering with dense, ragged outlines
// (4,000 points a tooth) is read while the wait dialog shows, and every
// tooth gets its reference with a preview bounded to what a tooth needs; a
// run whose program takes long is ended with the wait dialog's "取消", and
// nothing of the page changes.
#include <cstdlib>
#include <cstring>
#include <functional>

#include <QApplication>
#include <QTimer>

#include "AiAnswerFixtures.h"
#include "CToothReferenceDlg.h"
#include "TeethCutStuff.h"
#include "ToothReferencePage.h"
#include "WorkstationFixture.h"
#include "ZtWait.h"

namespace fs = std::filesystem;

namespace {

constexpr UINT kAiButton = 2346;

class AiWorkstation : public Workstation
{
protected:
    void TearDown() override
    {
        ::unsetenv("VARNELLO_AISEG_TRUTH");
        Workstation::TearDown();
    }
    // While the next click runs: watches for the wait dialog and, when
    // `cancel`, clicks its "取消".
    void WatchWaitDialog(bool cancel)
    {
        waitSeen = cancelShown = false;
        auto* timer = new QTimer(dlg.get());
        QObject::connect(timer, &QTimer::timeout, timer, [this, timer, cancel] {
            auto* wait = dynamic_cast<ZtWait*>(QApplication::activeModalWidget());
            if (!wait) return;
            waitSeen = true;
            cancelShown = wait->IsCancelShown();
            if (cancel) Click(wait->GetDlgItem(IDCANCEL));
            timer->stop();
            timer->deleteLater();
        });
        timer->start(50);
    }
    std::map<int, int> Kinds()
    {
        std::map<int, int> out;
        for (const auto& [fdi, ref] : Model().GetReferences().GetAll()) out[fdi] = int(ref->GetToothKind());
        return out;
    }

    bool waitSeen = false;
    bool cancelShown = false;
};

}  // namespace

TEST_F(AiWorkstation, ADenseAnswerIsReadUnderTheWaitDialogWhichCanCancelARun)
{
    ChooseGeneratedCase(false, 30000);
    const fs::path home = ZtConfigMgr::GetInstance().GetInstallPath();
    const fs::path program = home / toothref::kAiProgram;
    fs::copy_file(VARNELLO_AISEG_PROGRAM, program, fs::copy_options::overwrite_existing);
    ::setenv("VARNELLO_AISEG_TRUTH", phase.c_str(), 1);  // the stand-in answers from the case's labelled scans

    Click(ToolButton(1344));
    auto* page = dynamic_cast<CToothReferenceDlg*>(dlg->GetCurrentPage());
    ASSERT_NE(page, nullptr) << PageClass();
    ASSERT_TRUE(PumpUntil([&] { return page->GetRules()->IsStarted(); }, 20000));
    QWidget* ai = page->GetDlgItem(kAiButton);
    ASSERT_NE(ai, nullptr);

    // A first run with the stand-in; its answers, made dense and ragged, are
    // the program's answer from then on.
    Click(ai);
    ASSERT_EQ(answers->Count(), 0u) << (answers->Count() ? answers->Texts().front() : "");
    ASSERT_EQ(aifx::WriteDenseRaggedAnswer(home / toothref::kAiResultFolder, home / "prepared"), 4000u);
    ASSERT_TRUE(aifx::AnswerWithPreparedFiles(program));

    WatchWaitDialog(false);
    Click(ai);
    EXPECT_TRUE(waitSeen) << "the run and the reading of its answer wait under the wait dialog";
    EXPECT_TRUE(cancelShown);
    EXPECT_EQ(answers->Count(), 0u) << (answers->Count() ? answers->Texts().front() : "");
    EXPECT_EQ(Model().GetReferences().GetAll().size(), 32u);
    const auto& previews = page->GetRules()->Set().Previews();
    EXPECT_EQ(previews.size(), 28u) << "every tooth but the wisdom teeth";
    for (const auto& [fdi, preview] : previews)
        EXPECT_LE(preview.line.Size(), int(ztai::kMaxOutlinePoints)) << fdi;
    const std::map<int, int> kinds = Kinds();
    Screenshot("tooth_reference_ai.png");

    // The program takes long: "取消" on the wait dialog ends it before it
    // answers, and the page stays as it was, without a message.
    ASSERT_TRUE(aifx::AnswerWithPreparedFiles(program, 60));
    WatchWaitDialog(true);
    Click(ai);
    EXPECT_TRUE(waitSeen);
    EXPECT_FALSE(fs::exists(ztai::SegPath(home / toothref::kAiResultFolder, ztai::kUpperName)))
        << "the program was ended before it answered";
    EXPECT_EQ(answers->Count(), 0u);
    EXPECT_EQ(Kinds(), kinds);
    EXPECT_EQ(page->GetRules()->Set().Previews().size(), 28u);
}

// An answer that puts two teeth, or every tooth of a jaw, on one crown is
// refused: the box says so and names the teeth, and the page keeps the
// references and previews of the run before.
TEST_F(AiWorkstation, AnAnswerWithTwoTeethOnOneCrownIsRefusedWithTheTeethNamed)
{
    ChooseGeneratedCase(false, 30000);
    const fs::path home = ZtConfigMgr::GetInstance().GetInstallPath();
    const fs::path program = home / toothref::kAiProgram;
    fs::copy_file(VARNELLO_AISEG_PROGRAM, program, fs::copy_options::overwrite_existing);
    ::setenv("VARNELLO_AISEG_TRUTH", phase.c_str(), 1);
    Click(ToolButton(1344));
    auto* page = dynamic_cast<CToothReferenceDlg*>(dlg->GetCurrentPage());
    ASSERT_NE(page, nullptr) << PageClass();
    ASSERT_TRUE(PumpUntil([&] { return page->GetRules()->IsStarted(); }));
    QWidget* ai = page->GetDlgItem(kAiButton);
    ASSERT_NE(ai, nullptr);
    Click(ai);
    ASSERT_EQ(answers->Count(), 0u) << (answers->Count() ? answers->Texts().front() : "");
    const std::map<int, int> kinds = Kinds();
    const size_t previews = page->GetRules()->Set().Previews().size();
    ASSERT_EQ(previews, 28u);

    const fs::path res = home / toothref::kAiResultFolder;
    const struct
    {
        const char* name;
        std::function<bool(int label)> onFirst;  // which labels take label 1's outline and landmarks
        const char* named;                      // the box's second line
    } rows[] = {
        {"12 on 11's crown", [](int label) { return label == 2; }, "11与12"},
        {"every tooth on 11's crown", [](int label) { return label != 0; }, "11与12，11与13"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        // The stand-in's answer again (the truth of the case), reshaped.
        fs::copy_file(VARNELLO_AISEG_PROGRAM, program, fs::copy_options::overwrite_existing);
        const fs::path scratch = home / "first";
        fs::remove_all(scratch);
        std::vector<ZtPoint> firstOutline, firstMarks;
        {
            ztai::JawAnswerRead read;
            Click(ai);  // the stand-in writes its answer; the page takes it as before
            ASSERT_TRUE(ztai::ReadAnswer(ztai::LabelledJawPath(res, ztai::kUpperName), ztai::SegPath(res, ztai::kUpperName), read));
            firstOutline = read.outlines.at(1);
            firstMarks = read.landmarks.at(0);
        }
        answers->Clear();
        const std::map<int, int> before = Kinds();
        const size_t previewsBefore = page->GetRules()->Set().Previews().size();
        // The upper jaw's answer comes first, each in label order: only its
        // teeth are moved onto 11's crown.
        int jaw = 0, last = -1;
        ASSERT_GT(aifx::WriteReshapedAnswer(res, home / "prepared",
                                            [&](int label, std::vector<ZtPoint>& outline, std::vector<ZtPoint>& marks) {
                                                if (label <= last) ++jaw;
                                                last = label;
                                                if (jaw == 0 && label != 1 && r.onFirst(label)) {
                                                    outline = firstOutline;
                                                    marks = firstMarks;
                                                }
                                            }),
                  0u);
        ASSERT_TRUE(aifx::AnswerWithPreparedFiles(program));
        Click(ai);
        ASSERT_EQ(answers->Count(), 1u);
        const std::string box = answers->Texts().front();
        EXPECT_EQ(box.rfind(std::string(kAiFailedText) + "\n" + kAiOverlapText, 0), 0u) << box;
        EXPECT_NE(box.find(r.named), std::string::npos) << box;
        // Every pair named is of the upper jaw.
        const std::string pairs = box.substr(box.find(kAiOverlapText) + std::strlen(kAiOverlapText));
        int named = 0;
        for (size_t at = 0; at < pairs.size();) {
            const size_t comma = pairs.find("，", at);
            const std::string pair = pairs.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
            const size_t with = pair.find("与");
            ASSERT_NE(with, std::string::npos) << pair;
            for (const int fdi : {std::stoi(pair.substr(0, with)), std::stoi(pair.substr(with + std::strlen("与")))})
                EXPECT_TRUE(fdi / 10 == 1 || fdi / 10 == 2) << "an upper tooth: " << pair;
            ++named;
            at = comma == std::string::npos ? pairs.size() : comma + std::strlen("，");
        }
        EXPECT_GE(named, 1);
        EXPECT_EQ(Kinds(), before) << "the references stay";
        EXPECT_EQ(page->GetRules()->Set().Previews().size(), previewsBefore);
    }
}
