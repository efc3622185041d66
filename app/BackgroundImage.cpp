/*
 * Turns a picture file into an OpenGL texture and works out where a view draws it. load reads the
 * file, has padBackgroundImage bring it to power-of-two sizes and uploads the result; the
 * proportions it hands back are what backgroundQuad and drawQuad take afterwards. The GL calls
 * need a current context: load and the destructor make the view's own current, while drawQuad
 * leaves that to its caller.
 */
#include "BackgroundImage.h"

#include "Precondition.h"

#include <QFileDialog>
#include <QGLWidget>
#include <QOpenGLWidget>
#include <QtGlobal>

#include <GL/gl.h>
#include <algorithm>
#include <cmath>

int backgroundTextureSize(int size)
{
    VANDREL_PRECONDITION(size >= 1);
    int texture = 1;
    // A size of 5 runs through 1, 2, 4 and stops at 8; a size of 8 stays 8.
    while (texture < size)
        texture *= 2;
    return texture;
}

PaddedBackground padBackgroundImage(const QImage& image, int maxTextureSize)
{
    VANDREL_PRECONDITION(!image.isNull() && maxTextureSize >= 1);
    PaddedBackground padded;
    QImage picture = image;
    if (picture.width() > maxTextureSize || picture.height() > maxTextureSize) {
        // With a limit of 2048, a 4096x1024 picture becomes 2048x512.
        picture
            = picture.scaled(maxTextureSize, maxTextureSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        if (picture.isNull())
            return padded;
        qWarning("Image scaled down to %dx%d pixels, the largest texture this view can show", picture.width(),
            picture.height());
    }
    const int width = backgroundTextureSize(picture.width());
    const int height = backgroundTextureSize(picture.height());
    // Taken before the padding below, after which picture has the padded size. A 300x200 picture
    // goes into a 512x256 texture, so texU is about 0.586, texV is 0.78125 and aspect is 1.5.
    padded.texU = float(picture.width()) / float(width);
    padded.texV = float(picture.height()) / float(height);
    padded.aspect = float(picture.width()) / float(picture.height());
    // With an alpha channel, the pixels that padding adds are transparent black.
    picture = picture.convertToFormat(QImage::Format_ARGB32);
    if (width != picture.width() || height != picture.height()) {
        qWarning("Image size set to %dx%d pixels", width, height);
        picture = picture.copy(0, 0, width, height);
    }
    padded.image = picture;
    return padded;
}

BackgroundQuad backgroundQuad(int width, int height, float aspect)
{
    BackgroundQuad quad;
    // Written as !(aspect > 0.0f) so that a NaN is refused as well. The quad returned here is all
    // zeros and covers nothing.
    if (width <= 0 || height <= 0 || !(aspect > 0.0f) || !std::isfinite(aspect))
        return quad;
    int quadWidth = width;
    int quadHeight = height;
    // A view narrower than the picture limits the width, any other the height. An 800x600 view
    // with aspect 2 gives quadHeight 400, so bottom is 100 and top 500.
    if (float(width) / float(height) < aspect)
        quadHeight = int(float(width) / aspect);
    else
        quadWidth = int(float(height) * aspect);
    quad.left = (width - quadWidth) / 2;
    quad.bottom = (height - quadHeight) / 2;
    quad.right = width - quad.left;
    quad.top = height - quad.bottom;
    return quad;
}

QString askForBackgroundImage(QWidget* parent)
{
    return QFileDialog::getOpenFileName(
        parent, QObject::tr("Select an image"), QStringLiteral("."), QObject::tr("All Files (*.*)"));
}

BackgroundTexture::BackgroundTexture(QOpenGLWidget* view)
    : view(view)
{
}

BackgroundTexture::~BackgroundTexture()
{
    // Without a texture there is nothing to delete, and without a valid view there is no context
    // to delete it in.
    if (texture == 0 || !view->isValid())
        return;
    view->makeCurrent();
    glDeleteTextures(1, &texture);
}

bool BackgroundTexture::load(const QString& fileName, PaddedBackground& loaded)
{
    const QImage image(fileName);
    if (image.isNull()) {
        qWarning("Unable to load file, unsupported file format");
        return false;
    }
    qWarning("Loading %s, %dx%d pixels", fileName.toLatin1().constData(), image.width(), image.height());
    if (!view->isValid()) {
        qWarning("Unable to load file, the view cannot show images yet");
        return false;
    }
    // Must come before the first GL call, which is the size query below.
    view->makeCurrent();
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    const PaddedBackground padded = padBackgroundImage(image, std::max<GLint>(maxSize, 1));
    // The conversion gives RGBA bytes with the rows flipped, so the picture's top row ends up at
    // texture coordinate 1, where drawQuad expects it.
    const QImage pixels = padded.image.isNull() ? QImage() : QGLWidget::convertToGLFormat(padded.image);
    if (pixels.isNull()) {
        qWarning("Unable to load file, not enough memory for the image");
        return false;
    }

    // Errors left over from earlier GL calls are cleared first, so that the check after the upload
    // sees this upload's errors alone.
    while (glGetError() != GL_NO_ERROR) { }
    GLuint made = 0;
    glGenTextures(1, &made);
    glBindTexture(GL_TEXTURE_2D, made);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexImage2D(GL_TEXTURE_2D, 0, 4, pixels.width(), pixels.height(), 0, GL_RGBA, GL_UNSIGNED_BYTE,
        pixels.constBits());
    glBindTexture(GL_TEXTURE_2D, 0);
    if (made == 0 || glGetError() != GL_NO_ERROR) {
        if (made != 0)
            glDeleteTextures(1, &made);
        qWarning("Unable to load file, the image could not be handed to the graphics card");
        return false;
    }
    // The old texture goes only once the new one is complete, so a failed load keeps the former
    // background.
    if (texture != 0)
        glDeleteTextures(1, &texture);
    texture = made;
    loaded = padded;
    loaded.image = QImage();
    return true;
}

void BackgroundTexture::drawQuad(const BackgroundQuad& quad, float texU, float texV) const
{
    glBindTexture(GL_TEXTURE_2D, texture);
    glNormal3f(0.0f, 0.0f, 1.0f);
    glBegin(GL_QUADS);
    // The padding lies below the picture after the flip. With texV 0.78125 the drawn rows run from
    // 0.21875 to 1 and leave it out.
    glTexCoord2f(0.0f, 1.0f - texV);
    glVertex2i(quad.left, quad.bottom);
    glTexCoord2f(0.0f, 1.0f);
    glVertex2i(quad.left, quad.top);
    glTexCoord2f(texU, 1.0f);
    glVertex2i(quad.right, quad.top);
    glTexCoord2f(texU, 1.0f - texV);
    glVertex2i(quad.right, quad.bottom);
    glEnd();
    glBindTexture(GL_TEXTURE_2D, 0);
}
