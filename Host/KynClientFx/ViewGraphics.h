// The drawing side of the view machinery: graphics, the builders a context
// draws into, the null ones of a context that draws nothing, and how an
// element's geometry is stroked.
#pragma once

#include <cstddef>
#include <vector>

#include "Clustrel/host/ViewContext.h"

struct Point3d {
  double x = 0, y = 0, z = 0;
};

class Graphic : public RefCountedBase {
 public:
  virtual size_t GetPrimitiveCount() const = 0;
};

// Collects drawing calls until Finish, which yields the graphic.
class GraphicBuilder : public RefCountedBase {
 public:
  virtual void AddPoint(Point3d const& point) = 0;
  virtual void AddLineString(std::vector<Point3d> const& points) = 0;
  virtual bool IsOpen() const = 0;
  // Closes the builder; null when it was closed already.
  virtual RefCountedPtr<Graphic> Finish() = 0;
};

class NullGraphic : public Graphic {
 public:
  size_t GetPrimitiveCount() const override { return 0; }
};

// Accepts every drawing call and keeps nothing.
class NullGraphicBuilder : public GraphicBuilder {
 public:
  void AddPoint(Point3d const&) override {}
  void AddLineString(std::vector<Point3d> const&) override {}
  bool IsOpen() const override { return m_open; }
  RefCountedPtr<Graphic> Finish() override;

 private:
  bool m_open = true;
};

// The elements of the reference project carry no shapes: each is drawn as a
// unit circle marker, in as many segments as the tolerance's angle asks for.
void StrokeGeometry(GeometrySource const& source, GraphicBuilder& builder, StrokeTolerance const& tolerance);
