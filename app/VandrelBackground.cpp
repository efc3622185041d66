// The 2D sketch view's background image: loaded with Ctrl+B, toggled with B, stretched over the
// whole view behind the drawing.
#include "BackgroundImage.h"
#include "Vandrel.h"

#include <QGLViewer/camera.h>

void Vandrel::loadBackgroundImage()
{
    const QString fileName = askForBackgroundImage(this);
    if (!fileName.isEmpty())
        loadBackgroundImageFile(fileName);
}

bool Vandrel::loadBackgroundImageFile(const QString& fileName)
{
    PaddedBackground loaded;
    // A failed load returns before the coordinates and the visibility change.
    if (!backgroundTexture.load(fileName, loaded))
        return false;
    backgroundTexU = loaded.texU;
    backgroundTexV = loaded.texV;
    backgroundVisible = true;
    return true;
}

void Vandrel::drawBackground()
{
    if (!backgroundVisible || !backgroundTexture.exists())
        return;
    glDisable(GL_LIGHTING);
    glEnable(GL_TEXTURE_2D);
    // White lets the texture's own colours through when they are multiplied with the current
    // colour.
    glColor3f(1.0f, 1.0f, 1.0f);
    // The argument puts the origin in the lower left corner with y upwards, which the quad's top
    // edge at screenHeight relies on.
    startScreenCoordinatesSystem(true);
    BackgroundQuad wholeView;
    wholeView.right = camera()->screenWidth();
    wholeView.top = camera()->screenHeight();
    backgroundTexture.drawQuad(wholeView, backgroundTexU, backgroundTexV);
    stopScreenCoordinatesSystem();
    // The quad's depth is discarded, so everything drawn later lands in front.
    glClear(GL_DEPTH_BUFFER_BIT);
    glDisable(GL_TEXTURE_2D);
    glEnable(GL_LIGHTING);
}
