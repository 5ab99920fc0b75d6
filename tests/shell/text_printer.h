#pragma once
// A printer that keeps the texts printed on it with their heights, for tests of what a page prints.
#include <QPaintEngine>
#include <QPrinter>
#include <QString>
#include <QTextItem>
#include <QTransform>

#include <map>

namespace vmrtest {

// A printer that keeps the texts drawn on it with their heights in the page's device pixels (ascent and
// descent of the text item, through the painter's transform). Nothing is printed.
class TextPrinter : public QPrinter {
 public:
  explicit TextPrinter(int resolution) : QPrinter(QPrinter::HighResolution) {
    setOutputFormat(QPrinter::PdfFormat);
    setResolution(resolution);
  }
  QPaintEngine* paintEngine() const override { return &engine_; }
  bool newPage() override { return true; }
  const std::multimap<QString, double>& texts() const { return engine_.texts; }

 private:
  class Engine : public QPaintEngine {
   public:
    Engine() : QPaintEngine(QPaintEngine::AllFeatures) {}
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    Type type() const override { return QPaintEngine::User; }
    void updateState(const QPaintEngineState& state) override {
      if (state.state() & DirtyTransform) transform = state.transform();
    }
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    void drawPath(const QPainterPath&) override {}
    void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
    void drawPolygon(const QPoint*, int, PolygonDrawMode) override {}
    void drawTextItem(const QPointF& p, const QTextItem& item) override {
      const QRectF box = transform.mapRect(QRectF(p.x(), p.y() - item.ascent(), 10, item.ascent() + item.descent()));
      const QString text = item.text().trimmed();
      if (!text.isEmpty()) texts.emplace(text, box.height());
    }

    QTransform transform;
    std::multimap<QString, double> texts;
  };
  mutable Engine engine_;
};

}  // namespace vmrtest
