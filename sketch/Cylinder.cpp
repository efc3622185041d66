#include "Cylinder.h"

Cylinder::~Cylinder()
{
    delete axis;
}
