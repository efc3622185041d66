// A 3D view's background image: loaded with Ctrl+G, toggled with G, drawn behind the scene at
// its own aspect ratio, centred.
#include "BackgroundImage.h"
#include "WorldView.h"

#include <QGLViewer/camera.h>

// Keeps one background texture with its aspect ratio and used texture extents, and paints it as a
// screen-space quad. A cancelled file dialog gives an empty name and changes nothing.
void WorldView::loadBackgroundImage()
{
    const QString fileName = askForBackgroundImage(this);
    if (!fileName.isEmpty())
        loadBackgroundImageFile(fileName);
}

bool WorldView::loadBackgroundImageFile(const QString& fileName)
{
    PaddedBackground loaded;
    if (!backgroundTexture.load(fileName, loaded))
        return false;
    // Reached only after a successful load, so a failed one leaves the placement and visibility as
    // they were.
    backgroundAspect = loaded.aspect;
    backgroundTexU = loaded.texU;
    backgroundTexV = loaded.texV;
    backgroundVisible = true;
    return true;
}

void WorldView::drawBackground()
{
    if (!backgroundVisible || !backgroundTexture.exists())
        return;
    glClear(GL_DEPTH_BUFFER_BIT);
    glDisable(GL_LIGHTING);
    glEnable(GL_TEXTURE_2D);
    glColor3f(1.0f, 1.0f, 1.0f);
    glDisable(GL_CULL_FACE);
    startScreenCoordinatesSystem(true);
    backgroundTexture.drawQuad(
        backgroundQuad(camera()->screenWidth(), camera()->screenHeight(), backgroundAspect), backgroundTexU,
        backgroundTexV);
    stopScreenCoordinatesSystem();
    // The quad may have written depth; clearing it again lets everything drawn later cover the
    // image, whatever its distance.
    glClear(GL_DEPTH_BUFFER_BIT);
    glDisable(GL_TEXTURE_2D);
    glEnable(GL_LIGHTING);
}
