#pragma once

#include <QImage>
#include <QString>
#include <QtGui/qopengl.h>

class QOpenGLWidget;
class QWidget;

// The side of a background texture that holds `size` pixels: the smallest power of two at least
// `size` (1 for 1). Requires size >= 1.
int backgroundTextureSize(int size);

// An image made ready to be a background texture.
struct PaddedBackground {
    // Power-of-two sized, the picture at its top left, the added pixels transparent black; null
    // when there was no memory for it.
    QImage image;
    // Picture width / texture width and picture height / texture height: the texture coordinates
    // of the picture's right and (in GL's flipped rows) top edge.
    float texU = 1.0f;
    float texV = 1.0f;
    // Picture width / picture height.
    float aspect = 1.0f;
};

// Pads a non-null image to power-of-two sizes, warning "Image size set to %dx%d pixels" when its
// size changes. An image wider or higher than maxTextureSize is first scaled down to fit, its
// aspect ratio kept (with a warning saying so).
PaddedBackground padBackgroundImage(const QImage& image, int maxTextureSize);

// Where a 3D view draws its background: the largest rectangle of the image's aspect ratio that
// fits the view, centred. Pixels with the origin at the lower left; the corners are
// (left, bottom) and (right, top) = (width - left, height - bottom).
struct BackgroundQuad {
    int left = 0;
    int bottom = 0;
    int right = 0;
    int top = 0;
};
BackgroundQuad backgroundQuad(int width, int height, float aspect);

// The "Select an image" dialog of both views' background loading, over `parent`: the chosen
// name, empty when cancelled.
QString askForBackgroundImage(QWidget* parent);

// The background texture of one view: a texture object in that view's GL context, made by the
// first successful load and replaced by every later one.
class BackgroundTexture
{
public:
    // view: the view whose context holds the texture (borrowed; the texture is a member of it).
    explicit BackgroundTexture(QOpenGLWidget* view);
    // Deletes the texture object in the view's context, which still exists while the view's
    // members are destroyed.
    ~BackgroundTexture();

    BackgroundTexture(const BackgroundTexture&) = delete;
    BackgroundTexture& operator=(const BackgroundTexture&) = delete;

    // Reads the image file (any format Qt reads), warns "Loading %s, %dx%d pixels", pads it and
    // uploads it with the view's context current. On success the new texture replaces the old
    // and `loaded` holds its proportions. An unreadable file, a lack of memory, a view without a
    // GL context yet or a failed upload is warned about and changes nothing (false).
    bool load(const QString& fileName, PaddedBackground& loaded);

    // Whether a texture has been loaded.
    bool exists() const { return texture != 0; }

    // Draws the picture over the quad in the current screen coordinate system (origin lower left),
    // with texturing enabled by the caller; the texture is bound only meanwhile.
    void drawQuad(const BackgroundQuad& quad, float texU, float texV) const;

private:
    QOpenGLWidget* view;
    GLuint texture = 0;
};
