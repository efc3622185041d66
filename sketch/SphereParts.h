#pragma once

class Shape3d;
class SketchedShape;

// The part of an outline that is a single junction: an ellipsoid round the centroid of the
// outline's points, semi-axes R along x and y and R / (a/b setting) along z, where R is the mean
// distance of the points from the centroid; its pole axis is the sketch's x axis. Rings between
// the poles are about one ring spacing apart, each with a random start angle from the program's
// generator (the caller seeds it). One joint of type 0 and id 0 at the centre and no bone;
// numSegments = numLimbParts = 1; every face of segment 0; vertex normals radial. It is marked
// skinned with its skinning set-up unfinished, so the first skinning solve binds it, and is not
// smoothed. Prints the counts of the new mesh. The caller owns the result (never null; without
// faces when R pi is at most one ring spacing).
Shape3d* generateSphereMesh(SketchedShape* sketch);
