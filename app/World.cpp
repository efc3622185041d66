#include "World.h"

#include "ShapeView.h"

// Definition order is construction order within this file: the lists exist before main runs,
// and currentShape is initialised from worldShapes after it.
std::list<WorldView*> worldViews;
std::list<ShapeView*> worldShapes;
std::list<ShapeView*> selectedShapes;
std::list<int> selectedNames;

std::list<ShapeView*>::iterator currentShape = worldShapes.end();
int selectedShapeIndex = 0;
int sketchingMode = 1;
bool drawAxisOverlay = true;
bool showGrid = true;
bool transparencyMode = false;
bool showSideViews = false;
QGLViewer* mergeViewer = nullptr;

GLuint sceneDisplayList = 0;
GLuint transparentDisplayList = 0;

void clearWorld()
{
    selectedShapes.clear();
    selectedNames.clear();
    while (!worldShapes.empty()) {
        ShapeView* view = worldShapes.back();
        worldShapes.pop_back();
        ShapeView::destroy(view);
    }
    currentShape = worldShapes.end();
}
