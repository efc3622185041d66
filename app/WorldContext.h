#pragma once

// Makes the world's GL context current: the context of the first 3D view, in which the shared
// scene lists live, once that view has been initialised. Every function that creates, compiles
// or deletes display lists or textures outside a paint calls it first. Returns false when there
// is no such context yet (no view, or the first view not yet shown); the caller then skips its GL
// work, and the first view's init compiles the scene when it comes.
bool makeWorldContextCurrent();
