#pragma once
// The picture button. Its picture is a strip of four state frames side by
// side: normal, hot (pointer over it), pressed (or checked), disabled.
// LoadImage takes the strip of a registered image number (ZtImageRegistry): a
// PNG or SVG strip, or a single SVG or PNG picture drawn into the four frames
// when the image is first loaded. Without a picture the button draws its text
// on a coloured face (hot and pressed colours can be set).
//
// A click sends WM_COMMAND (control number, BN_CLICKED) to the dialog that
// holds the button.
#include <QAbstractButton>
#include <QImage>
#include <QPixmap>

#include "ZtWinTypes.h"

// Button styles (the style argument of CMetroBar::AddButton among them).
constexpr int BS_PUSHBUTTON = 0;
constexpr int BS_AUTOCHECKBOX = 3;
constexpr int BS_AUTORADIOBUTTON = 9;

class CButtonEx : public QAbstractButton
{
public:
    enum Frame
    {
        FRAME_NORMAL = 0,
        FRAME_HOT = 1,
        FRAME_PRESSED = 2,
        FRAME_DISABLED = 3,
    };

    explicit CButtonEx(QWidget* parent = nullptr, UINT id = 0, const QString& text = QString());

    // Loads the strip of a registered image; false (and no picture) when the
    // image is not registered or cannot be read. With resize the button takes
    // the size of one frame.
    BOOL LoadImage(UINT imageId, bool resize = false);
    BOOL LoadImageW(UINT imageId, bool resize = false) { return LoadImage(imageId, resize); }
    // A picture of its own (a photograph), drawn into the four frames and
    // scaled, keeping its aspect, to fit `size` when one is given.
    void SetPicture(const QImage& picture, QSize size = QSize());
    UINT GetImageId() const { return m_imageId; }
    bool HasImage() const { return !m_strip.isNull(); }
    // Size of one frame of the picture; 0 without a picture.
    int Width() const { return HasImage() ? m_frame.width() : 0; }
    int Height() const { return HasImage() ? m_frame.height() : 0; }
    const QPixmap& Strip() const { return m_strip; }
    // The frame drawn in the present state.
    int CurrentFrame() const;

    void SetToolTipText(const QString& text) { setToolTip(text); }
    // The pixels of the view behind the button, drawn as its background so
    // that it looks transparent over the 3D view.
    void SetTransparentOnView(const QImage& snapshot);
    // A treated button carries a mark in its corner.
    void SetTreated(bool treated);
    bool IsTreated() const { return m_treated; }
    void SetColorHot(COLORREF color);
    void SetColorPressed(COLORREF color);
    // BS_PUSHBUTTON, BS_AUTOCHECKBOX (toggles at each click) or
    // BS_AUTORADIOBUTTON (checked by a click, the other radio-style buttons of
    // the parent unchecked).
    void SetButtonStyle(int style);
    int GetButtonStyle() const { return m_style; }
    int GetCheck() const { return isChecked() ? BST_CHECKED : BST_UNCHECKED; }
    void SetCheck(int check) { setChecked(check != BST_UNCHECKED); }

    // Draws four state frames from a single picture (normal, hot, pressed,
    // disabled). Exposed for tests.
    static QPixmap MakeStateStrip(const QImage& picture);
    // Reads a registered image into a strip; a null pixmap when it cannot.
    static QPixmap LoadStrip(UINT imageId, QSize* frameSize);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* e) override;
    void nextCheckState() override;

private:
    UINT m_imageId = 0;
    QPixmap m_strip;
    QSize m_frame;
    QImage m_background;
    bool m_treated = false;
    int m_style = BS_PUSHBUTTON;
    QColor m_hot{229, 241, 251};
    QColor m_pressed{204, 228, 247};
};
