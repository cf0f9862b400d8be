/*
 * A Qt OpenGL 3.3 core widget that draws the case's mesh entities in each view region and acts as
 * the ZtAuxPainter through which overlay objects and the display cache draw. One shader program
 * serves three modes, flat, lit and point sprites, chosen by uMode; a second program draws
 * textured quads in screen space. paintGL sets the frame state; then, for each region, BeginView
 * sets the viewport, scissor and matrices, RenderScene draws the background, entities, selected
 * elements and display cache, and the overlay renderer draws on top. Flush finishes with
 * screen-space borders and statistics. Screen-space drawing is bracketed by BeginScreen and
 * EndScreen. Persistent vertex buffers live in ZtVBOHandleMgr, keyed by an address and a revision,
 * while textures and text images are cached here and freed in ReleaseGpu.
 */
#include "ZtGLCanvas.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include <QFontMetrics>
#include <QOpenGLContext>
#include <QOpenGLFunctions_3_3_Core>
#include <QOpenGLShaderProgram>
#include <QOpenGLVersionFunctionsFactory>
#include <QPainter>

#include "OpenGLVersion.h"
#include "ZtAuxRender.h"
#include "ZtCacheStuff.h"
#include "ZtModel.h"
#include "ZtOpenGLRender.h"
#include "ZtOpenGLSelect.h"
#include "ZtRenderStatus.h"
#include "ZtVBOHandleMgr.h"
#include "ZtViewManager.h"

namespace {

// When uUseVertexColor is set, the per-vertex RGB is used but its alpha is multiplied by uColor's
// alpha, so a style's opacity still fades per-vertex-coloured triangles.
const char* kVertexShader = R"(#version 330 core
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec4 aColor;
uniform mat4 uMVP;
uniform mat3 uNormalMat;
uniform vec4 uColor;
uniform int uUseVertexColor;
uniform float uPointSize;
out vec3 vNormal;
out vec4 vColor;
void main() {
    gl_Position = uMVP * vec4(aPos, 1.0);
    vNormal = uNormalMat * aNormal;
    vColor = uUseVertexColor != 0 ? vec4(aColor.rgb, aColor.a * uColor.a) : uColor;
    gl_PointSize = uPointSize;
}
)";

// Mode 2 shapes point sprites from gl_PointCoord mapped to [-1, 1]: shape 2 is a disc, 3 a cross,
// 4 a ring between radius 0.55 and 1, 5 a shaded ball, and any other shape a full square. Mode 1
// flips normals to face the viewer, so both sides of a surface are lit. Mode 0 is flat colour.
const char* kFragmentShader = R"(#version 330 core
in vec3 vNormal;
in vec4 vColor;
uniform int uMode;
uniform int uShape;
out vec4 fragColor;
void main() {
    if (uMode == 2) {
        vec2 c = gl_PointCoord * 2.0 - 1.0;
        float r = length(c);
        if (uShape == 2 && r > 1.0) discard;
        if (uShape == 3 && abs(c.x) > 0.25 && abs(c.y) > 0.25) discard;
        if (uShape == 4 && (r > 1.0 || r < 0.55)) discard;
        if (uShape == 5) {
            if (r > 1.0) discard;
            vec3 n = vec3(c.x, -c.y, sqrt(max(0.0, 1.0 - r * r)));
            float l = 0.35 + 0.65 * max(dot(n, normalize(vec3(-0.4, 0.5, 1.0))), 0.0);
            fragColor = vec4(vColor.rgb * l + vec3(0.3 * pow(l, 12.0)), vColor.a);
            return;
        }
        fragColor = vColor;
        return;
    }
    if (uMode == 1) {
        vec3 n = length(vNormal) > 1e-6 ? normalize(vNormal) : vec3(0.0, 0.0, 1.0);
        if (n.z < 0.0) n = -n;
        vec3 L = normalize(vec3(0.25, 0.35, 1.0));
        float diff = max(dot(n, L), 0.0);
        vec3 H = normalize(L + vec3(0.0, 0.0, 1.0));
        float spec = pow(max(dot(n, H), 0.0), 48.0) * 0.22;
        fragColor = vec4(vColor.rgb * (0.30 + 0.72 * diff) + vec3(spec), vColor.a);
        return;
    }
    fragColor = vColor;
}
)";

// Positions are 2D screen coordinates placed at z 0 through uMVP, and the UVs pass through
// unchanged.
const char* kTexVertexShader = R"(#version 330 core
layout(location = 0) in vec2 aPos;
layout(location = 1) in vec2 aUV;
uniform mat4 uMVP;
out vec2 vUV;
void main() {
    gl_Position = uMVP * vec4(aPos, 0.0, 1.0);
    vUV = aUV;
}
)";

// The sampled texel is multiplied by uTint, which is how callers fade text and images.
const char* kTexFragmentShader = R"(#version 330 core
in vec2 vUV;
uniform sampler2D uTex;
uniform vec4 uTint;
out vec4 fragColor;
void main() { fragColor = texture(uTex, vUV) * uTint; }
)";

// Copied element by element with the same (row, column) indices, so orientation is kept and values
// are narrowed to float.
QMatrix4x4 ToQt(const Eigen::Matrix4d& m)
{
    QMatrix4x4 q;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) q(r, c) = float(m(r, c));
    return q;
}

QMatrix3x3 ToQt(const Eigen::Matrix3d& m)
{
    QMatrix3x3 q;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) q(r, c) = float(m(r, c));
    return q;
}

// Colours of the case's entities.
ZtColor EntityColor(const ZtEntity& e)
{
    // Chosen by object type, and every type not listed gets the last colour.
    switch (e.GetObjectType()) {
    case ZT_OBJ_JAW: return ZtColor(236, 226, 206);
    case ZT_OBJ_TOOTH: return ZtColor(250, 248, 238);
    case ZT_OBJ_GUM: return ZtColor(226, 132, 132);
    case ZT_OBJ_SKULL: return ZtColor(214, 210, 200);
    default: return ZtColor(200, 202, 214);
    }
}

// The faces of an entity that are drawn, as runs (first face, count): all of
// them, but for a tooth with a backup root while backup roots are shown,
// those that are not root faces.
std::vector<std::pair<int, int>> DrawnFaceRuns(const ZtMeshEntity& e)
{
    // A whole-mesh single run is returned unless the entity is a tooth, has a backup root, and
    // backup roots are being shown.
    const auto* tooth = dynamic_cast<const ZtTooth*>(&e);
    if (!tooth || !tooth->GetBackupRoot() || !ZtRenderStatus::GetInstance().IsShowBackupRoot())
        return {{0, e.GetFaceCount()}};
    // Consecutive non-root faces merge into runs. Example: 6 faces with faces 2 and 3 as root give
    // runs {0, 2} and {4, 2}.
    std::vector<std::pair<int, int>> runs;
    for (int f = 0; f < e.GetFaceCount(); ++f) {
        if (e.GetFaceStyle(f) == FACE_STYLE_ROOT) continue;
        if (!runs.empty() && runs.back().first + runs.back().second == f)
            ++runs.back().second;
        else
            runs.push_back({f, 1});
    }
    return runs;
}

ZtColor Mix(const ZtColor& a, const ZtColor& b, double t)
{
    // Linear blend that keeps a's alpha and truncates each channel. Example: red 200 towards 80 at
    // t 0.38 gives 200 − 45.6 = 154.4, so 154.
    return ZtColor(int(a.r + (b.r - a.r) * t), int(a.g + (b.g - a.g) * t), int(a.b + (b.b - a.b) * t), a.a);
}

// A tiny pull of overlay lines and points towards the viewer, so that those
// lying on a surface are not lost in it.
Eigen::Matrix4d PullForward(const Eigen::Matrix4d& mvp)
{
    Eigen::Matrix4d t = Eigen::Matrix4d::Identity();
    // Adds −2e-4·w to clip z, which after the divide lowers normalised depth by 2e-4 and moves the
    // geometry slightly towards the viewer.
    t(2, 3) = -2e-4;
    return t * mvp;
}

}  // namespace

ZtGLCanvas::ZtGLCanvas(ZtOpenGLRender* owner, QWidget* parent) : QOpenGLWidget(parent), m_owner(owner)
{
    // Mouse events go through the canvas to whatever lies beneath it, and the canvas never takes
    // keyboard focus.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
}

ZtGLCanvas::~ZtGLCanvas()
{
    // The context handler is disconnected first so it cannot fire during destruction. GPU objects
    // are then released with the context made current.
    QObject::disconnect(m_contextGone);
    if (m_ready && context()) {
        makeCurrent();
        ReleaseGpu();
        doneCurrent();
    }
}

void ZtGLCanvas::ReleaseGpu()
{
    // Without the m_ready guard, a second call, such as the destructor after the context-gone
    // handler, would delete objects twice.
    if (!m_ready) return;
    // Every buffer of this context goes with it.
    ZtVBOHandleMgr& vbo = ZtVBOHandleMgr::GetInstance();
    // The manager's buffers are queued for release and then deleted through this context's
    // functions while the context is current.
    vbo.ReleaseAllBuffers();
    vbo.ProcessDeletions(m_gl);
    for (auto& [key, t] : m_textures) m_gl->glDeleteTextures(1, &t.id);
    m_textures.clear();
    m_textImages.clear();
    // Both VAOs and both VBOs are deleted in one call each, and their ids are zeroed afterwards.
    const unsigned arrays[2] = {m_streamVao, m_texVao}, buffers[2] = {m_streamVbo, m_texVbo};
    m_gl->glDeleteVertexArrays(2, arrays);
    m_gl->glDeleteBuffers(2, buffers);
    m_streamVao = m_texVao = m_streamVbo = m_texVbo = 0;
    m_program.reset();
    m_texProgram.reset();
    m_ready = false;
}

void ZtGLCanvas::initializeGL()
{
    // On either failure m_ready stays false and m_error holds the reason, so paintGL draws
    // nothing.
    m_gl = QOpenGLVersionFunctionsFactory::get<QOpenGLFunctions_3_3_Core>(context());
    if (!m_gl || !m_gl->initializeOpenGLFunctions()) {
        m_failed = true;
        m_error = "OpenGL 3.3 core functions are not available";
        return;
    }
    m_program = std::make_unique<QOpenGLShaderProgram>();
    m_texProgram = std::make_unique<QOpenGLShaderProgram>();
    // The chain stops at the first failing step. The logs of both programs are joined into the
    // error.
    if (!m_program->addShaderFromSourceCode(QOpenGLShader::Vertex, kVertexShader) ||
        !m_program->addShaderFromSourceCode(QOpenGLShader::Fragment, kFragmentShader) || !m_program->link() ||
        !m_texProgram->addShaderFromSourceCode(QOpenGLShader::Vertex, kTexVertexShader) ||
        !m_texProgram->addShaderFromSourceCode(QOpenGLShader::Fragment, kTexFragmentShader) || !m_texProgram->link()) {
        m_failed = true;
        m_error = "shader build failed: " + m_program->log().toStdString() + m_texProgram->log().toStdString();
        return;
    }
    // The stream VAO's attribute locations 0, 1 and 2 (position, normal, colour) match the vertex
    // shader, and DrawKeyed builds the same layout for kept buffers.
    m_gl->glGenVertexArrays(1, &m_streamVao);
    m_gl->glGenBuffers(1, &m_streamVbo);
    m_gl->glBindVertexArray(m_streamVao);
    m_gl->glBindBuffer(GL_ARRAY_BUFFER, m_streamVbo);
    m_gl->glEnableVertexAttribArray(0);
    m_gl->glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(offsetof(Vertex, p)));
    m_gl->glEnableVertexAttribArray(1);
    m_gl->glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(offsetof(Vertex, n)));
    m_gl->glEnableVertexAttribArray(2);
    m_gl->glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(offsetof(Vertex, c)));
    m_gl->glGenVertexArrays(1, &m_texVao);
    m_gl->glGenBuffers(1, &m_texVbo);
    m_gl->glBindVertexArray(m_texVao);
    m_gl->glBindBuffer(GL_ARRAY_BUFFER, m_texVbo);
    m_gl->glEnableVertexAttribArray(0);
    // Each textured vertex is 4 floats, x, y, u, v, matching the array DrawTexturedQuad uploads.
    m_gl->glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 4 * sizeof(float), nullptr);
    m_gl->glEnableVertexAttribArray(1);
    m_gl->glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 4 * sizeof(float), reinterpret_cast<void*>(2 * sizeof(float)));
    m_gl->glBindVertexArray(0);
    // Needed so the vertex shader's gl_PointSize takes effect.
    m_gl->glEnable(GL_PROGRAM_POINT_SIZE);
    // When Qt destroys the context, GPU objects are released while it is still current, and
    // m_ready goes false until initializeGL runs again.
    m_contextGone = connect(context(), &QOpenGLContext::aboutToBeDestroyed, this, [this] {
        makeCurrent();
        ReleaseGpu();
        doneCurrent();
    });
    m_ready = true;
}

// The viewport is set per region in BeginView, so a resize needs no work here.
void ZtGLCanvas::resizeGL(int, int) {}

// Converts logical pixels to device pixels, rounded. Example: 101 at ratio 1.5 gives 151.5, so
// 152.
int ZtGLCanvas::DevicePixels(double logical) const { return int(std::lround(logical * devicePixelRatioF())); }

void ZtGLCanvas::paintGL()
{
    if (!m_ready) return;
    // The frame counter dates texture cache use; see Texture.
    ++m_frame;
    ZtVBOHandleMgr& vbo = ZtVBOHandleMgr::GetInstance();
    // The manager starts its per-frame statistics, then deletions queued since the last frame are
    // carried out with the context current.
    vbo.BeginFrame();
    vbo.ProcessDeletions(m_gl);
    // The scissor is turned off so the clear covers the whole window, not only the last region.
    m_gl->glDisable(GL_SCISSOR_TEST);
    m_gl->glClearColor(0.24f, 0.28f, 0.36f, 1.0f);
    m_gl->glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    m_gl->glEnable(GL_BLEND);
    m_gl->glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // LEQUAL lets a draw at exactly the stored depth pass, so edge lines drawn over their own
    // faces remain visible.
    m_gl->glDepthFunc(GL_LEQUAL);
    // Overlay objects drawn by the renderer paint through this canvas.
    ZtRenderStatus::GetInstance().GetAuxRender()->SetPainter(this);
    m_inPaint = true;
    // An owner-supplied paint callback replaces the default loop over regions, and Flush as well.
    if (m_owner->m_paint) {
        m_owner->m_paint();
    } else {
        for (ZtViewRegion* v : ZtViewManager::GetInstance().GetAllViews()) {
            BeginView(v);
            RenderScene(true);
            ZtRenderStatus::GetInstance().GetAuxRender()->Render();
        }
        Flush();
    }
    m_inPaint = false;
    // With m_view null, painter calls made outside a paint return early.
    m_view = nullptr;
}

void ZtGLCanvas::BeginView(ZtViewRegion* view)
{
    m_view = view;
    if (!view) return;
    m_screenMode = false;
    const QPoint o = view->Origin();
    // Viewport and scissor share the region's rectangle, so both clears and draws stay inside it.
    m_gl->glViewport(DevicePixels(o.x()), DevicePixels(o.y()), DevicePixels(view->Width()), DevicePixels(view->Height()));
    m_gl->glEnable(GL_SCISSOR_TEST);
    m_gl->glScissor(DevicePixels(o.x()), DevicePixels(o.y()), DevicePixels(view->Width()), DevicePixels(view->Height()));
    // Depth range: the scene's box in world space, with room around it.
    double zMin = -1, zMax = 1;
    // The depth range is at least [−1, 1], widened to 3r on each side of the box centre. Example:
    // centre z 0, diagonal 50, scale 0.02 gives r 1, so [−3, 3], and the projection receives [−4,
    // 4].
    if (ZtModel* model = m_owner->GetModel()) {
        const ZtBBox box = model->GetBBox();
        if (box.IsValid()) {
            const ZtPoint c = view->ModelToWorld(box.Center());
            const double r = std::max(1.0, box.Diagonal() * view->GetXForm().GetScale());
            zMin = std::min(zMin, c.z - 3 * r);
            zMax = std::max(zMax, c.z + 3 * r);
        }
    }
    m_proj = view->ProjectionMatrix(zMin - 1, zMax + 1);
    // Model coordinates go to clip space through the view's model-to-world matrix, while normals
    // use only the view rotation.
    m_mvp = m_proj * view->ModelToWorldMatrix();
    m_normalMat = RotationToEigen(view->GetXForm().GetRotation());
}

Eigen::Matrix4d ZtGLCanvas::ScreenMatrix() const
{
    // Client pixels (y down) of the whole window onto clip space.
    Eigen::Matrix4d m = Eigen::Matrix4d::Identity();
    // Maps x from 0..w to −1..1 and y from 0..h to 1..−1, and flattens z. Example: w 800 takes x
    // 400 to 0. The max(1) avoids a division by zero for a zero-size widget.
    const double w = std::max(1, width()), h = std::max(1, height());
    m(0, 0) = 2.0 / w;
    m(0, 3) = -1.0;
    m(1, 1) = -2.0 / h;
    m(1, 3) = 1.0;
    m(2, 2) = 0.0;
    return m;
}

void ZtGLCanvas::BeginScreen()
{
    m_screenMode = true;
    // The whole window becomes the viewport with depth testing off, and EndScreen undoes both.
    m_gl->glViewport(0, 0, DevicePixels(width()), DevicePixels(height()));
    m_gl->glDisable(GL_DEPTH_TEST);
}

void ZtGLCanvas::EndScreen()
{
    m_screenMode = false;
    // With no region, as in Flush, the viewport stays on the whole window.
    if (m_view) {
        const QPoint o = m_view->Origin();
        m_gl->glViewport(DevicePixels(o.x()), DevicePixels(o.y()), DevicePixels(m_view->Width()), DevicePixels(m_view->Height()));
    }
    m_gl->glEnable(GL_DEPTH_TEST);
}

void ZtGLCanvas::UseProgram(const Eigen::Matrix4d& mvp, int mode, const ZtAuxStyle* style)
{
    // Every draw rebinds the program and resets all uniforms. Vertex colours start off, and
    // callers that want them set the flag afterwards. A null style means opaque white, point size
    // 1 and shape 0.
    m_program->bind();
    m_program->setUniformValue("uMVP", ToQt(mvp));
    m_program->setUniformValue("uNormalMat", ToQt(m_normalMat));
    m_program->setUniformValue("uMode", mode);
    float c[4] = {1, 1, 1, 1};
    if (style) style->ColorF(c);
    m_program->setUniformValue("uColor", c[0], c[1], c[2], c[3]);
    m_program->setUniformValue("uUseVertexColor", 0);
    m_program->setUniformValue("uPointSize", style ? style->pointSize : 1.0f);
    m_program->setUniformValue("uShape", style ? style->pointShape : 0);
}

void ZtGLCanvas::DrawStream(const std::vector<Vertex>& v, unsigned primitive)
{
    if (v.empty()) return;
    m_gl->glBindVertexArray(m_streamVao);
    m_gl->glBindBuffer(GL_ARRAY_BUFFER, m_streamVbo);
    // The stream buffer is refilled on every call, and each upload and draw call is counted in the
    // frame statistics.
    m_gl->glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(v.size() * sizeof(Vertex)), v.data(), GL_STREAM_DRAW);
    ZtVBOHandleMgr::GetInstance().CountUpload(v.size() * sizeof(Vertex), false);
    m_gl->glDrawArrays(primitive, 0, GLsizei(v.size()));
    ZtVBOHandleMgr::GetInstance().CountDrawCall();
    m_gl->glBindVertexArray(0);
}

template <class F>
void ZtGLCanvas::WithDepthRules(const ZtAuxStyle& style, F draw)
{
    // Front styles draw once with no depth test, over everything.
    if (style.front) {
        m_gl->glDisable(GL_DEPTH_TEST);
        draw(1.0f);
        m_gl->glEnable(GL_DEPTH_TEST);
        return;
    }
    m_gl->glEnable(GL_DEPTH_TEST);
    draw(1.0f);
    // With drawHidden, a second pass at 35% alpha draws only where the geometry lies behind what
    // is already there (GREATER). Depth writes are off for that pass, then the usual state is
    // restored.
    if (style.drawHidden) {
        m_gl->glDepthFunc(GL_GREATER);
        m_gl->glDepthMask(GL_FALSE);
        draw(0.35f);
        m_gl->glDepthMask(GL_TRUE);
        m_gl->glDepthFunc(GL_LEQUAL);
    }
}

// ---- scene -------------------------------------------------------------------

void ZtGLCanvas::DrawBackground()
{
    // Nothing is drawn without a current region.
    if (!m_view) return;
    const QRectF r = m_view->ClientRect();
    // Corner order top-left, bottom-left, bottom-right, top-right is the order DrawTexturedQuad
    // expects.
    const std::array<QPointF, 4> corners = {r.topLeft(), r.bottomLeft(), r.bottomRight(), r.topRight()};
    BeginScreen();
    const QImage& bk = m_owner->m_background;
    if (!bk.isNull()) {
        const float tint[4] = {1, 1, 1, 1};
        // The image is stretched over the region and cached under its QImage cache key.
        DrawTexturedQuad(Texture(bk, bk.cacheKey()), corners, tint);
    } else {
        // A vertical gradient, lighter at the top.
        const float top[4] = {0.78f, 0.84f, 0.91f, 1}, bottom[4] = {0.30f, 0.35f, 0.45f, 1};
        auto vtx = [&](const QPointF& p, const float* c) {
            return Vertex{{float(p.x()), float(p.y()), 0}, {0, 0, 1}, {c[0], c[1], c[2], c[3]}};
        };
        // Kept per region; uploaded again only when the region or window changes.
        const QRect cr = m_view->ClientRect();
        // Packs the region's x, y, width and height into 16 bits each and mixes in the window
        // size. DrawKeyed re-uploads whenever this value differs from the stored one.
        const std::uint64_t revision = (std::uint64_t(cr.x() & 0xFFFF) << 48 | std::uint64_t(cr.y() & 0xFFFF) << 32 |
                                        std::uint64_t(cr.width() & 0xFFFF) << 16 | std::uint64_t(cr.height() & 0xFFFF)) ^
                                       (std::uint64_t(width()) << 20) ^ std::uint64_t(height());
        // The region's index, clamped to 0..7, picks a slot of m_backgroundKeys, and the slot's
        // address is the buffer key. Any index above 7 uses slot 7.
        const size_t index = size_t(std::clamp(ZtViewManager::GetInstance().IndexOf(m_view), 0, 7));
        const void* key = &m_backgroundKeys[index];
        std::vector<Vertex> v;
        const ZtVBOHandleMgr::KeyBuffers* kept = ZtVBOHandleMgr::GetInstance().FindKey(key);
        // The six vertices are built only when nothing is kept or the kept revision differs.
        // Otherwise v stays empty and DrawKeyed draws the kept buffer.
        if (!kept || kept->revision != revision + 1)
            v = {vtx(corners[0], top), vtx(corners[1], bottom), vtx(corners[2], bottom),
                 vtx(corners[0], top), vtx(corners[2], bottom), vtx(corners[3], top)};
        // The gradient's colours come from the vertices, hence colors true in DrawKeyed.
        UseProgram(ScreenMatrix(), MODE_FLAT, nullptr);
        DrawKeyed(key, revision + 1, v, GL_TRIANGLES, true);
    }
    // The corner pictures.
    const auto rects = m_owner->LeftDownRects(*m_view);
    // Up to four corner pictures are drawn, each skipped when its image is null or its rectangle
    // is empty.
    for (size_t i = 0; i < 4; ++i) {
        const QImage& img = m_owner->m_leftDown[i];
        if (img.isNull() || rects[i].isEmpty()) continue;
        const QRectF q = rects[i];
        const float tint[4] = {1, 1, 1, 1};
        DrawTexturedQuad(Texture(img, img.cacheKey()), {q.topLeft(), q.bottomLeft(), q.bottomRight(), q.topRight()}, tint);
    }
    EndScreen();
}

void ZtGLCanvas::RenderScene(bool clear)
{
    if (!m_view) return;
    if (clear) {
        DrawBackground();
        // Clearing depth here lets each region start with an empty depth buffer.
        m_gl->glClear(GL_DEPTH_BUFFER_BIT);  // the scissor keeps it to the region
    }
    m_gl->glEnable(GL_DEPTH_TEST);
    ZtModel* model = m_owner->GetModel();
    if (!model) return;
    // All entities are drawn before any selection marks, so the marks from the second loop land
    // over every entity.
    for (ZtEntity* e : model->GetEntities()) {
        if (!e->IsKindOf(ZT_OBJ_MESH) || e->IsDeleted() || !e->IsVisible()) continue;
        if (auto* m = dynamic_cast<ZtMeshEntity*>(e)) DrawEntity(*m);
    }
    for (ZtEntity* e : model->GetEntities()) {
        if (!e->IsKindOf(ZT_OBJ_MESH) || e->IsDeleted() || !e->IsVisible()) continue;
        if (auto* m = dynamic_cast<ZtMeshEntity*>(e)) DrawSelectedElements(*m);
    }
    // The display cache draws last, over the entities.
    ZtCacheStuff::GetInstance().Draw(*this);
}

void ZtGLCanvas::DrawEntity(ZtMeshEntity& e)
{
    if (e.IsEmpty()) return;
    // Prepare supplies the mesh's kept GPU buffers with their VAO and counts.
    const auto& b = ZtVBOHandleMgr::GetInstance().Prepare(m_gl, e);
    // A tooth whose backup root is shown in its place is drawn without its root faces.
    const std::vector<std::pair<int, int>> runs = DrawnFaceRuns(e);
    const auto drawFaces = [&]() {
        for (const auto& [first, count] : runs) {
            // The byte offset is first × 3 indices × 4 bytes. Example: a run starting at face 4
            // begins at byte 48.
            m_gl->glDrawElements(GL_TRIANGLES, 3 * count, GL_UNSIGNED_INT,
                                 reinterpret_cast<const void*>(std::uintptr_t(first) * 3 * sizeof(unsigned)));
            ZtVBOHandleMgr::GetInstance().CountDrawCall();
        }
    };
    ZtColor c = EntityColor(e);
    // The selection tint and the highlight lightening can both apply, in that order.
    if (e.IsSelected()) c = Mix(c, ZtColor(80, 150, 255), 0.38);
    if (e.GetHighLight()) c = Mix(c, ZtColor(255, 255, 255), 0.15);
    ZtAuxStyle s;
    s.color = c;
    m_gl->glBindVertexArray(b.vao);
    // Point-set and wireframe modes draw unlit. Any other mode fills lit faces, with dark edges
    // added in shaded-edge mode.
    const int mode = ZtRenderStatus::GetInstance().GetDisplayMode();
    ZtVBOHandleMgr& counter = ZtVBOHandleMgr::GetInstance();
    if (mode == DISPLAY_POINTSET) {
        s.pointSize = 2;
        UseProgram(m_mvp, MODE_POINT, &s);
        m_gl->glDrawArrays(GL_POINTS, 0, b.vertexCount);
        counter.CountDrawCall();
    } else if (mode == DISPLAY_WIREFRAME) {
        UseProgram(m_mvp, MODE_FLAT, &s);
        m_gl->glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
        drawFaces();
        m_gl->glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    } else {
        UseProgram(m_mvp, MODE_LIT, &s);
        // The positive offset pushes filled faces slightly back, so their edges and overlays at
        // the same depth win the LEQUAL test.
        m_gl->glEnable(GL_POLYGON_OFFSET_FILL);
        m_gl->glPolygonOffset(1.0f, 1.0f);
        drawFaces();
        m_gl->glDisable(GL_POLYGON_OFFSET_FILL);
        if (mode == DISPLAY_SHADED_EDGE) {
            ZtAuxStyle w = s;
            w.color = Mix(c, ZtColor(40, 40, 40), 0.6);
            UseProgram(m_mvp, MODE_FLAT, &w);
            m_gl->glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
            drawFaces();
            m_gl->glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
        }
    }
    m_gl->glBindVertexArray(0);
}

void ZtGLCanvas::DrawSelectedElements(ZtMeshEntity& e)
{
    // Element objects come from the selecter, and only those selected or highlighted are drawn.
    const auto objects = ZtRenderStatus::GetInstance().GetSelecter()->GetElementObjects(&e);
    if (objects.empty()) return;
    std::vector<ZtPoint> points, lines, tris;
    for (ZtMeshElementObject* o : objects) {
        if (!o->IsSelected() && !o->GetHighLight()) continue;
        const int id = o->GetElementId();
        switch (o->GetObjectType()) {
        case ZT_OBJ_VERTEX:
            if (e.IsValidVtx(id)) points.push_back(e.GetPos(id));
            break;
        case ZT_OBJ_EDGE:
            // Edge ids at or above the edge count are skipped.
            if (id < e.GetEdgeCount()) {
                const auto ab = e.GetEdge(id).Get2VtxId();
                lines.push_back(e.GetPos(ab[0]));
                lines.push_back(e.GetPos(ab[1]));
            }
            break;
        case ZT_OBJ_FACE:
            if (e.IsValidFace(id))
                for (int v : e.GetFaceVtx(id)) tris.push_back(e.GetPos(v));
            break;
        default: break;
        }
    }
    ZtAuxStyle s;
    s.color = ZtColor(255, 90, 30);
    s.pointShape = 2;
    s.pointSize = 8;
    s.lineWidth = 2;
    // Triangles, then lines, then points, so points end up on top.
    if (!tris.empty()) DrawTriangles(tris, {}, {}, s);
    if (!lines.empty()) DrawLines(lines, s);
    if (!points.empty()) DrawPoints(points, s);
}

void ZtGLCanvas::DrawZoomArea()
{
    const ZtRenderStatus& rs = ZtRenderStatus::GetInstance();
    const QRect r = rs.GetZoomArea();
    // Drawn only while zoom-area selection is active and its rectangle is not empty.
    if (!rs.IsZoomAreaActive() || r.isEmpty()) return;
    // The scissor is turned off because the rectangle may cross region borders.
    m_gl->glDisable(GL_SCISSOR_TEST);
    ZtAuxStyle s;
    s.color = ZtColor(255, 255, 255, 90);
    const QRectF q = r;
    DrawScreenLines({q.topLeft(), q.topRight(), q.topRight(), q.bottomRight(), q.bottomRight(), q.bottomLeft(),
                     q.bottomLeft(), q.topLeft()},
                    s);
}

void ZtGLCanvas::Flush()
{
    m_gl->glDisable(GL_SCISSOR_TEST);
    // With no region, EndScreen leaves the whole-window viewport in place.
    m_view = nullptr;
    BeginScreen();
    ZtViewManager& vm = ZtViewManager::GetInstance();
    if (vm.IsMultiView()) {
        // Borders between the regions; the active one framed.
        ZtAuxStyle s;
        s.color = ZtColor(30, 30, 40);
        const double w = width(), h = height();
        // Two segments through the window centre split it into four quadrants.
        DrawScreenLines({QPointF(w / 2, 0), QPointF(w / 2, h), QPointF(0, h / 2), QPointF(w, h / 2)}, s);
        if (ZtViewRegion* a = vm.GetActiveView()) {
            // The rectangle is inset by half a pixel so its lines fall on pixel centres inside the
            // region.
            const QRectF r = QRectF(a->ClientRect()).adjusted(0.5, 0.5, -0.5, -0.5);
            s.color = ZtColor(255, 200, 0);
            DrawScreenLines({r.topLeft(), r.topRight(), r.topRight(), r.bottomRight(), r.bottomRight(), r.bottomLeft(),
                             r.bottomLeft(), r.topLeft()},
                            s);
        }
    }
    // The draw-call and upload counts are shown only in the test build.
    if (OpenGLVersion::Get_btestversion()) {
        const ZtFrameStats& f = ZtVBOHandleMgr::GetInstance().FrameStats();
        ZtAuxStyle s;
        s.color = ZtColor(255, 255, 0);
        DrawScreenText(QString("draw calls %1  uploads %2").arg(f.drawCalls).arg(f.uploads), QPointF(8, 20), 14, s);
    }
    EndScreen();
    m_gl->glFlush();
}

QImage ZtGLCanvas::Snapshot(const QRect& rect)
{
    // The rectangle is clipped to the widget, and an empty result gives a null image.
    const QRect r = rect.intersected(QRect(0, 0, width(), height()));
    if (r.isEmpty()) return QImage();
    // grabFramebuffer renders the widget anew, so during a paint the pixels are read straight from
    // the framebuffer being drawn instead.
    if (!m_inPaint) return grabFramebuffer().copy(QRect(DevicePixels(r.x()), DevicePixels(r.y()), DevicePixels(r.width()), DevicePixels(r.height())));
    const int x = DevicePixels(r.x()), w = DevicePixels(r.width()), h = DevicePixels(r.height());
    // OpenGL rows count from the bottom. Example: height 600, rect y 100, height 50 gives y 450 at
    // ratio 1, and mirrored() puts the rows back top-down.
    const int y = DevicePixels(height() - r.y() - r.height());
    QImage img(w, h, QImage::Format_RGBA8888);
    // Rows are read without padding, to match the image's layout.
    m_gl->glPixelStorei(GL_PACK_ALIGNMENT, 1);
    m_gl->glReadPixels(x, y, w, h, GL_RGBA, GL_UNSIGNED_BYTE, img.bits());
    return img.mirrored();
}

void ZtGLCanvas::DrawKeyed(const void* key, std::uint64_t revision, const std::vector<Vertex>& v, unsigned primitive,
                           bool colors)
{
    ZtVBOHandleMgr& mgr = ZtVBOHandleMgr::GetInstance();
    // Key creates the entry on first use. A zero VAO means new, so the VAO and VBO are made with
    // the stream layout.
    ZtVBOHandleMgr::KeyBuffers& k = mgr.Key(key);
    if (!k.vao) {
        m_gl->glGenVertexArrays(1, &k.vao);
        m_gl->glGenBuffers(1, &k.vbo);
        m_gl->glBindVertexArray(k.vao);
        m_gl->glBindBuffer(GL_ARRAY_BUFFER, k.vbo);
        m_gl->glEnableVertexAttribArray(0);
        m_gl->glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(offsetof(Vertex, p)));
        m_gl->glEnableVertexAttribArray(1);
        m_gl->glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(offsetof(Vertex, n)));
        m_gl->glEnableVertexAttribArray(2);
        m_gl->glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(offsetof(Vertex, c)));
        k.revision = 0;
    }
    m_gl->glBindVertexArray(k.vao);
    // Upload happens only on a new revision. Otherwise v may be empty, and the kept vertex count
    // and colour flag are reused.
    if (k.revision != revision) {
        m_gl->glBindBuffer(GL_ARRAY_BUFFER, k.vbo);
        m_gl->glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(v.size() * sizeof(Vertex)), v.data(), GL_STATIC_DRAW);
        mgr.CountUpload(v.size() * sizeof(Vertex), false);
        k.vertexCount = int(v.size());
        k.colors = colors;
        k.revision = revision;
    }
    // The colour flag comes from the kept entry, so a cached draw keeps the colour mode it was
    // uploaded with.
    m_program->setUniformValue("uUseVertexColor", k.colors ? 1 : 0);
    m_gl->glDrawArrays(primitive, 0, k.vertexCount);
    mgr.CountDrawCall();
    m_gl->glBindVertexArray(0);
}

// ---- painter -------------------------------------------------------------------

void ZtGLCanvas::DrawLines(const std::vector<ZtPoint>& ends, const ZtAuxStyle& style)
{
    if (ends.size() < 2 || !m_view) return;
    std::vector<Vertex> v;
    // Lines wider than 1.5 pixels become quads.
    if (style.lineWidth > 1.5f) {
        // Wide lines as screen-facing quads (core profiles draw lines one pixel wide).
        const double half = style.lineWidth / 2.0 * 2.0 * m_view->HalfHeight() / m_view->Height();
        std::vector<ZtPoint> tris;
        for (size_t i = 0; i + 1 < ends.size(); i += 2) {
            const ZtPoint a = m_view->ModelToWorld(ends[i]), b = m_view->ModelToWorld(ends[i + 1]);
            ZtVector d(b.x - a.x, b.y - a.y, 0);
            // Direction is taken in world x and y only, and a segment is skipped when Normalize
            // reports failure.
            if (!d.Normalize()) continue;
            const ZtVector n(-d.y * half, d.x * half, 0);
            const ZtPoint q[4] = {a + n, a - n, b - n, b + n};
            // Two triangles per quad, converted back to model coordinates so DrawTriangles' model
            // matrix applies.
            for (int k : {0, 1, 2, 0, 2, 3}) tris.push_back(m_view->WorldToModel(q[k]));
        }
        ZtAuxStyle flat = style;
        // Quads are drawn unlit so the line's colour stays even.
        flat.lit = false;
        DrawTriangles(tris, {}, {}, flat);
        return;
    }
    v.reserve(ends.size());
    // Ends are taken in pairs, and an odd last point is dropped.
    for (size_t i = 0; i + 1 < ends.size(); i += 2)
        for (const ZtPoint& p : {ends[i], ends[i + 1]}) v.push_back(Vertex{{float(p.x), float(p.y), float(p.z)}, {0, 0, 1}, {1, 1, 1, 1}});
    WithDepthRules(style, [&](float alpha) {
        ZtAuxStyle s = style;
        s.opacity *= alpha;
        // The forward pull keeps lines that lie on a surface visible.
        UseProgram(PullForward(m_mvp), MODE_FLAT, &s);
        DrawStream(v, GL_LINES);
    });
}

void ZtGLCanvas::DrawPoints(const std::vector<ZtPoint>& points, const ZtAuxStyle& style)
{
    if (points.empty() || !m_view) return;
    std::vector<Vertex> v;
    v.reserve(points.size());
    for (const ZtPoint& p : points) v.push_back(Vertex{{float(p.x), float(p.y), float(p.z)}, {0, 0, 1}, {1, 1, 1, 1}});
    WithDepthRules(style, [&](float alpha) {
        ZtAuxStyle s = style;
        s.opacity *= alpha;
        // The style's point size is logical and is scaled to device pixels here.
        s.pointSize = float(style.pointSize * devicePixelRatioF());
        UseProgram(PullForward(m_mvp), MODE_POINT, &s);
        DrawStream(v, GL_POINTS);
    });
}

bool ZtGLCanvas::IsCached(const ZtAuxCacheKey& cache) const
{
    // An entry without a key is never cached.
    if (!cache.key) return false;
    ZtVBOHandleMgr::KeyBuffers* k = ZtVBOHandleMgr::GetInstance().FindKey(cache.key);
    return k && k->vbo && k->revision == cache.revision;
}

void ZtGLCanvas::DrawTriangles(const std::vector<ZtPoint>& corners, const std::vector<ZtVector>& normals,
                               const std::vector<ZtColor>& colors, const ZtAuxStyle& style, const ZtAuxCacheKey& cache)
{
    if (!m_view) return;
    // When the kept buffer matches, corners may be empty and the draw uses the kept buffer.
    const bool cached = IsCached(cache);
    if (!cached && corners.size() < 3) return;
    std::vector<Vertex> v;
    if (!cached) {
        v.reserve(corners.size());
        for (size_t i = 0; i < corners.size(); ++i) {
            const ZtPoint& p = corners[i];
            // Missing normals default to (0, 0, 1) and missing colours to white.
            const ZtVector n = i < normals.size() ? normals[i] : ZtVector(0, 0, 1);
            float c[4] = {1, 1, 1, 1};
            if (i < colors.size()) {
                ZtAuxStyle cs;
                cs.color = colors[i];
                cs.ColorF(c);
            }
            v.push_back(Vertex{{float(p.x), float(p.y), float(p.z)}, {float(n.x), float(n.y), float(n.z)}, {c[0], c[1], c[2], c[3]}});
        }
    }
    auto draw = [&](float alpha) {
        ZtAuxStyle s = style;
        s.opacity *= alpha;
        UseProgram(m_mvp, style.lit ? MODE_LIT : MODE_FLAT, &s);
        if (!cache.key) {
            // Uncached draws use vertex colours exactly when colours were given.
            m_program->setUniformValue("uUseVertexColor", colors.empty() ? 0 : 1);
            DrawStream(v, GL_TRIANGLES);
            return;
        }
        DrawKeyed(cache.key, cache.revision, v, GL_TRIANGLES, !colors.empty());
    };
    // A triangle set counts as translucent when opacity is below 1 or alpha is 1 to 99. Alpha 0
    // and alpha 100, the collision patch default, count as opaque. Translucent triangles stop
    // writing depth so surfaces behind them still draw.
    const bool translucent = style.opacity < 1.0f || (style.color.a > 0 && style.color.a < 100);
    if (translucent) m_gl->glDepthMask(GL_FALSE);
    m_gl->glEnable(GL_POLYGON_OFFSET_FILL);
    // The negative offset pulls overlay triangles forward, opposite to the entity faces' +1, so
    // coincident surfaces show the overlay.
    m_gl->glPolygonOffset(-1.0f, -1.0f);
    WithDepthRules(style, draw);
    m_gl->glDisable(GL_POLYGON_OFFSET_FILL);
    if (translucent) m_gl->glDepthMask(GL_TRUE);
}

void ZtGLCanvas::DrawMesh(ZtMesh& mesh, const ZtAuxStyle& style)
{
    if (!m_view || mesh.IsEmpty()) return;
    // The mesh's kept buffers are drawn by their full index count.
    const auto& b = ZtVBOHandleMgr::GetInstance().Prepare(m_gl, mesh);
    const bool translucent = style.opacity < 1.0f || (style.color.a > 0 && style.color.a < 100);
    if (translucent) m_gl->glDepthMask(GL_FALSE);
    WithDepthRules(style, [&](float alpha) {
        ZtAuxStyle s = style;
        s.opacity *= alpha;
        UseProgram(m_mvp, style.lit ? MODE_LIT : MODE_FLAT, &s);
        m_gl->glBindVertexArray(b.vao);
        m_gl->glDrawElements(GL_TRIANGLES, b.indexCount, GL_UNSIGNED_INT, nullptr);
        ZtVBOHandleMgr::GetInstance().CountDrawCall();
        m_gl->glBindVertexArray(0);
    });
    if (translucent) m_gl->glDepthMask(GL_TRUE);
}

void ZtGLCanvas::DrawScreenLines(const std::vector<QPointF>& ends, const ZtAuxStyle& style)
{
    if (ends.size() < 2) return;
    const bool wasScreen = m_screenMode;
    // Switches to screen mode only if not already in it, and switches back afterwards.
    if (!wasScreen) BeginScreen();
    std::vector<Vertex> v;
    for (size_t i = 0; i + 1 < ends.size(); i += 2)
        for (const QPointF& p : {ends[i], ends[i + 1]}) v.push_back(Vertex{{float(p.x()), float(p.y()), 0}, {0, 0, 1}, {1, 1, 1, 1}});
    UseProgram(ScreenMatrix(), MODE_FLAT, &style);
    DrawStream(v, GL_LINES);
    if (!wasScreen) EndScreen();
}

unsigned ZtGLCanvas::Texture(const QImage& image, std::int64_t key)
{
    auto it = m_textures.find(key);
    // A cache hit marks the texture as used in this frame.
    if (it != m_textures.end()) {
        it->second.used = m_frame;
        return it->second.id;
    }
    // Keep the cache small: textures unused for a while go.
    if (m_textures.size() > 256) {
        // Above 256 entries, textures unused for more than two frames are deleted before the new
        // one is added. The cache can stay above 256 while textures remain in use.
        for (auto i = m_textures.begin(); i != m_textures.end();) {
            if (i->second.used + 2 < m_frame) {
                m_gl->glDeleteTextures(1, &i->second.id);
                i = m_textures.erase(i);
            } else {
                ++i;
            }
        }
    }
    // Every image is uploaded as RGBA8888. Its 4-byte pixels keep rows aligned to the unpack
    // alignment of 4.
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
    TexEntry t;
    m_gl->glGenTextures(1, &t.id);
    m_gl->glBindTexture(GL_TEXTURE_2D, t.id);
    m_gl->glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    m_gl->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, rgba.width(), rgba.height(), 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.constBits());
    // Linear filtering and edge clamping apply to every cached texture.
    m_gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    m_gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    m_gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    m_gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    ZtVBOHandleMgr::GetInstance().CountUpload(size_t(rgba.sizeInBytes()), false);
    t.w = rgba.width();
    t.h = rgba.height();
    t.used = m_frame;
    m_textures[key] = t;
    return t.id;
}

void ZtGLCanvas::DrawTexturedQuad(unsigned texture, const std::array<QPointF, 4>& c, const float tint[4])
{
    // Each vertex is x, y, u, v, making triangles 0-1-2 and 0-2-3. UV (0, 0) sits at the first
    // corner, so with top-left first the image's top row is at the top.
    const float v[] = {float(c[0].x()), float(c[0].y()), 0, 0, float(c[1].x()), float(c[1].y()), 0, 1,
                       float(c[2].x()), float(c[2].y()), 1, 1, float(c[0].x()), float(c[0].y()), 0, 0,
                       float(c[2].x()), float(c[2].y()), 1, 1, float(c[3].x()), float(c[3].y()), 1, 0};
    m_texProgram->bind();
    m_texProgram->setUniformValue("uMVP", ToQt(ScreenMatrix()));
    m_texProgram->setUniformValue("uTex", 0);
    m_texProgram->setUniformValue("uTint", tint[0], tint[1], tint[2], tint[3]);
    m_gl->glActiveTexture(GL_TEXTURE0);
    m_gl->glBindTexture(GL_TEXTURE_2D, texture);
    m_gl->glBindVertexArray(m_texVao);
    m_gl->glBindBuffer(GL_ARRAY_BUFFER, m_texVbo);
    m_gl->glBufferData(GL_ARRAY_BUFFER, sizeof v, v, GL_STREAM_DRAW);
    ZtVBOHandleMgr::GetInstance().CountUpload(sizeof v, false);
    m_gl->glDrawArrays(GL_TRIANGLES, 0, 6);
    ZtVBOHandleMgr::GetInstance().CountDrawCall();
    m_gl->glBindVertexArray(0);
}

void ZtGLCanvas::DrawScreenText(const QString& text, const QPointF& baselineLeft, int pixelSize, const ZtAuxStyle& style)
{
    if (text.isEmpty() || pixelSize <= 0) return;
    float c[4];
    style.ColorF(c);
    // The key holds the text, size and RGB. Alpha is left out because it is applied later as a
    // tint.
    const std::string key = text.toStdString() + '\x1f' + std::to_string(pixelSize) + '\x1f' +
                            std::to_string(int(c[0] * 255)) + ',' + std::to_string(int(c[1] * 255)) + ',' +
                            std::to_string(int(c[2] * 255));
    auto it = m_textImages.find(key);
    if (it == m_textImages.end()) {
        // Once past 512 entries, the whole text image cache is dropped at once.
        if (m_textImages.size() > 512) m_textImages.clear();
        QFont font;
        // Text is rendered at device resolution, at least 1 pixel high.
        font.setPixelSize(std::max(1, int(std::lround(pixelSize * devicePixelRatioF()))));
        const QFontMetrics fm(font);
        // Width is the advance plus 2 pixels, one margin on each side, since the text is drawn at
        // x 1.
        QImage img(std::max(1, fm.horizontalAdvance(text) + 2), std::max(1, fm.height()), QImage::Format_RGBA8888);
        img.fill(Qt::transparent);
        {
            QPainter p(&img);
            p.setFont(font);
            p.setPen(QColor::fromRgbF(c[0], c[1], c[2]));
            p.drawText(QPointF(1, fm.ascent()), text);
        }
        // Texture keys for text images are handed out from 2^48 upward, one per new image.
        static std::int64_t nextKey = std::int64_t(1) << 48;
        it = m_textImages.emplace(key, TextImage{img, nextKey++, double(fm.ascent())}).first;
    }
    const QImage& img = it->second.image;
    const double dpr = devicePixelRatioF();
    // The quad is sized in logical pixels.
    const double w = img.width() / dpr, h = img.height() / dpr;
    // The quad's top-left moves left one device pixel, for the margin, and up by the ascent, so
    // the baseline lands on baselineLeft.
    const QPointF tl(baselineLeft.x() - 1 / dpr, baselineLeft.y() - it->second.ascent / dpr);
    const bool wasScreen = m_screenMode;
    if (!wasScreen) BeginScreen();
    // The colour is baked into the image, so only the alpha is applied as a tint.
    const float tint[4] = {1, 1, 1, c[3]};
    DrawTexturedQuad(Texture(img, it->second.key), {tl, tl + QPointF(0, h), tl + QPointF(w, h), tl + QPointF(w, 0)}, tint);
    if (!wasScreen) EndScreen();
}

void ZtGLCanvas::DrawScreenImage(const QImage& image, const std::array<QPointF, 4>& corners, const ZtAuxStyle& style)
{
    if (image.isNull()) return;
    float c[4];
    style.ColorF(c);
    const bool wasScreen = m_screenMode;
    if (!wasScreen) BeginScreen();
    const float tint[4] = {1, 1, 1, c[3]};
    // The image's QImage cache key serves as the texture key, so an unchanged image is uploaded
    // once.
    DrawTexturedQuad(Texture(image, image.cacheKey()), corners, tint);
    if (!wasScreen) EndScreen();
}
