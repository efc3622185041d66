/*
 * Draws a chain of three bones into an offscreen framebuffer and judges the picture by counting
 * strongly red and strongly blue pixels. The test makes its own GL context and orthographic view,
 * builds the skeleton, calls draw once and reads the framebuffer back as an image. Around that
 * call it also compares the modelview matrix and asks GL for errors.
 */
#include "IKChain.h"
#include "TorSkeleton.h"
#include "TorSkeletonBone.h"
#include "TorSkeletonJoint.h"

#include <QGLViewer/camera.h>
#include <QImage>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <array>
#include <memory>

namespace
{

// The reds and blues of an image: pixels whose one channel stands out.
std::array<int, 2> redAndBluePixels(const QImage& image)
{
    // Index 0 counts red and index 1 blue. The white background has each channel at 255, so it
    // fails the limits of 50, and so does a half-blended edge such as (255, 128, 128).
    std::array<int, 2> counts { 0, 0 };
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < rgb.height(); ++y) {
        for (int x = 0; x < rgb.width(); ++x) {
            const QRgb p = rgb.pixel(x, y);
            if (qRed(p) > 200 && qGreen(p) < 50 && qBlue(p) < 50)
                ++counts[0];
            if (qBlue(p) > 200 && qRed(p) < 50 && qGreen(p) < 50)
                ++counts[1];
        }
    }
    return counts;
}

TEST(IKChainDrawing, DrawsBonesInTheirReachColoursAndRestoresTheMatrix)
{
    QSurfaceFormat format;
    // The fixed-function matrix calls below need a compatibility profile.
    format.setProfile(QSurfaceFormat::CompatibilityProfile);
    format.setDepthBufferSize(24);
    QOpenGLContext context;
    context.setFormat(format);
    ASSERT_TRUE(context.create()) << "needs a display with GL";
    QOffscreenSurface surface;
    surface.setFormat(context.format());
    surface.create();
    ASSERT_TRUE(context.makeCurrent(&surface));
    {
        // The inner block destroys the framebuffer while its context is still current.
        QOpenGLFramebufferObject framebuffer(400, 300, QOpenGLFramebufferObject::Depth);
        ASSERT_TRUE(framebuffer.bind());
        glViewport(0, 0, 400, 300);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        // 400 units across 400 pixels and 300 across 300: one unit is one pixel, so a bone of 100
        // spans 100 pixels.
        glOrtho(-50, 350, -150, 150, -500, 500);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        // With an identity matrix here, a draw that merely reset the matrix would pass the
        // comparison too.
        glTranslated(1, 2, 3);
        glClearColor(1, 1, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glDisable(GL_LIGHTING);
        glEnable(GL_DEPTH_TEST);

        // Three bones of 100 along x; the last two released.
        TorSkeleton skeleton;
        std::vector<TorSkeletonJoint*> joints;
        for (int i = 0; i < 4; ++i)
            joints.push_back(new TorSkeletonJoint(&skeleton, OpenMesh::Vec3d(100.0 * i, 0, 0), 1, -1));
        for (int i = 0; i < 3; ++i)
            new TorSkeletonBone(&skeleton, joints[i], joints[i + 1], i);
        IKChain chain(joints[0], joints[3]);
        chain.reachIndex = 1;
        qglviewer::Camera camera;
        camera.setSceneRadius(480.0);
        chain.viewCamera = &camera;

        GLdouble before[16];
        glGetDoublev(GL_MODELVIEW_MATRIX, before);
        chain.draw(2.0);
        GLdouble after[16];
        glGetDoublev(GL_MODELVIEW_MATRIX, after);
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(before[i], after[i]) << "entry " << i;
        EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());

        glFinish();
        const QImage image = framebuffer.toImage();
        const std::array<int, 2> counts = redAndBluePixels(image);
        // One blue bone, two red ones and the red sphere at the end.
        EXPECT_GT(counts[0], 2 * counts[1]);
        // Without this the ratio above would also hold for a picture with no blue at all.
        EXPECT_GT(counts[1], 500);
        framebuffer.release();
    }
    context.doneCurrent();
}

} // namespace
