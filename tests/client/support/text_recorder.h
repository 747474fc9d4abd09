#pragma once
// TextRecorder: a paint device that keeps the texts painted on it, line by
// line as they were handed to the painter (after any eliding), with where
// each was painted. For tests that check what a view writes rather than
// how its pixels look.
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainterPath>
#include <QPointF>
#include <QString>
#include <QTextItem>

#include <memory>
#include <vector>

namespace korvane::test {

class TextRecorder : public QPaintDevice {
 public:
  struct Text {
    QString text;
    QPointF at;  // the baseline's start, in device coordinates
  };

  TextRecorder(int width, int height) : engine_(std::make_unique<Engine>(*this)), width_(width), height_(height) {}
  ~TextRecorder() override = default;

  const std::vector<Text>& Texts() const { return texts_; }
  // The texts alone, in painting order.
  QStringList Strings() const {
    QStringList strings;
    for (const Text& t : texts_) strings << t.text;
    return strings;
  }

  QPaintEngine* paintEngine() const override { return engine_.get(); }

 protected:
  int metric(PaintDeviceMetric metric) const override {
    switch (metric) {
      case PdmWidth: return width_;
      case PdmHeight: return height_;
      case PdmDpiX:
      case PdmDpiY:
      case PdmPhysicalDpiX:
      case PdmPhysicalDpiY: return 96;
      case PdmDepth: return 32;
      case PdmNumColors: return 0x7fffffff;
      case PdmDevicePixelRatio: return 1;
      case PdmDevicePixelRatioScaled: return static_cast<int>(QPaintDevice::devicePixelRatioFScale());
      default: return 0;
    }
  }

 private:
  class Engine : public QPaintEngine {
   public:
    explicit Engine(TextRecorder& device) : QPaintEngine(QPaintEngine::AllFeatures), device_(device) {}
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState& state) override {
      if (state.state() & DirtyTransform) transform_ = state.transform();
    }
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
    void drawPath(const QPainterPath&) override {}
    void drawTextItem(const QPointF& at, const QTextItem& item) override {
      device_.texts_.push_back({item.text(), transform_.map(at)});
    }
    Type type() const override { return QPaintEngine::User; }

   private:
    TextRecorder& device_;
    QTransform transform_;
  };

  std::unique_ptr<Engine> engine_;
  int width_;
  int height_;
  std::vector<Text> texts_;
};

}  // namespace korvane::test
