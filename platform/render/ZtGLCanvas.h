#pragma once
// The OpenGL surface of the renderer (internal to the render library): a
// QOpenGLWidget covering the 3D view's window, its shader programs, the
// drawing of meshes and the painter of the overlay objects.
#include <array>
#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>

#include <QOpenGLWidget>

#include <Eigen/Dense>

#include "ZtAuxObject.h"

class QOpenGLFunctions_3_3_Core;
class QOpenGLShaderProgram;
class ZtOpenGLRender;
class ZtViewRegion;
class ZtMeshEntity;

class ZtGLCanvas : public QOpenGLWidget, public ZtAuxPainter
{
public:
    ZtGLCanvas(ZtOpenGLRender* owner, QWidget* parent);
    ~ZtGLCanvas() override;

    // Whether the context and the shaders are ready (after the first show).
    bool IsReady() const { return m_ready; }
    bool Failed() const { return m_failed; }
    const std::string& Error() const { return m_error; }
    bool InPaint() const { return m_inPaint; }

    // --- a frame (context current, inside paintGL)
    void BeginView(ZtViewRegion* view);
    void RenderScene(bool clear);
    void DrawZoomArea();
    void Flush();
    QImage Snapshot(const QRect& rect);

    // --- ZtAuxPainter
    void DrawLines(const std::vector<ZtPoint>& ends, const ZtAuxStyle& style) override;
    void DrawPoints(const std::vector<ZtPoint>& points, const ZtAuxStyle& style) override;
    void DrawTriangles(const std::vector<ZtPoint>& corners, const std::vector<ZtVector>& normals,
                       const std::vector<ZtColor>& colors, const ZtAuxStyle& style,
                       const ZtAuxCacheKey& cache = {}) override;
    bool IsCached(const ZtAuxCacheKey& cache) const override;
    void DrawMesh(ZtMesh& mesh, const ZtAuxStyle& style) override;
    void DrawScreenLines(const std::vector<QPointF>& ends, const ZtAuxStyle& style) override;
    void DrawScreenText(const QString& text, const QPointF& baselineLeft, int pixelSize,
                        const ZtAuxStyle& style) override;
    void DrawScreenImage(const QImage& image, const std::array<QPointF, 4>& corners,
                         const ZtAuxStyle& style) override;
    const ZtViewRegion* CurrentView() const override { return m_view; }

protected:
    void initializeGL() override;
    void resizeGL(int w, int h) override;
    void paintGL() override;

private:
    struct Vertex
    {
        float p[3], n[3], c[4];
    };
    enum Mode
    {
        MODE_FLAT = 0,
        MODE_LIT = 1,
        MODE_POINT = 2,
    };
    void ReleaseGpu();
    void UseProgram(const Eigen::Matrix4d& mvp, int mode, const ZtAuxStyle* style);
    // Draws vertices from the stream buffer (uploaded now).
    void DrawStream(const std::vector<Vertex>& v, unsigned primitive);
    // Draws vertices kept under a key; uploads them only when the revision
    // differs from the kept one (v may then be empty).
    void DrawKeyed(const void* key, std::uint64_t revision, const std::vector<Vertex>& v, unsigned primitive, bool colors);
    // Runs a draw with the style's depth rules (front, hidden part).
    template <class F>
    void WithDepthRules(const ZtAuxStyle& style, F draw);
    void DrawEntity(ZtMeshEntity& e);
    void DrawSelectedElements(ZtMeshEntity& e);
    void DrawBackground();
    void BeginScreen();  // client-pixel coordinates, clipped to the region
    void EndScreen();
    unsigned Texture(const QImage& image, std::int64_t key);
    void DrawTexturedQuad(unsigned texture, const std::array<QPointF, 4>& corners, const float tint[4]);
    Eigen::Matrix4d ScreenMatrix() const;
    int DevicePixels(double logical) const;

    ZtOpenGLRender* m_owner;
    QOpenGLFunctions_3_3_Core* m_gl = nullptr;
    std::unique_ptr<QOpenGLShaderProgram> m_program, m_texProgram;
    unsigned m_streamVao = 0, m_streamVbo = 0, m_texVao = 0, m_texVbo = 0;
    bool m_ready = false, m_failed = false, m_inPaint = false;
    std::string m_error;

    ZtViewRegion* m_view = nullptr;
    Eigen::Matrix4d m_mvp = Eigen::Matrix4d::Identity();
    Eigen::Matrix4d m_proj = Eigen::Matrix4d::Identity();
    Eigen::Matrix3d m_normalMat = Eigen::Matrix3d::Identity();
    bool m_screenMode = false;

    struct TexEntry
    {
        unsigned id = 0;
        int w = 0, h = 0;
        std::uint64_t used = 0;
    };
    std::unordered_map<std::int64_t, TexEntry> m_textures;
    struct TextImage
    {
        QImage image;
        std::int64_t key;
        double ascent;
    };
    std::unordered_map<std::string, TextImage> m_textImages;
    std::uint64_t m_frame = 0;
    std::array<char, 8> m_backgroundKeys{};  // one key per view region
    QMetaObject::Connection m_contextGone;
};
