#pragma once
// A number field of a property page paired with a track bar: the field keeps its number within a minimum
// and a maximum, and each committed number moves the track bar and saves the page, so that the sheet
// applies it at once.
#include "dialogs/controls/smart_edit.h"

class QSlider;
class VMRPropPage;

class CSliderEdit : public SmartEdit {
 public:
  CSliderEdit(QSlider* slider, VMRPropPage* page, QWidget* parent = nullptr);

  void SetRange(double minimum, double maximum);
  double minimum() const { return minimum_; }
  double maximum() const { return maximum_; }
  QSlider* slider() const { return slider_; }

  // Reads the number; one outside minimum..maximum is written back as the nearer limit, which is answered.
  double Clamp();
  // The value, kept within the range (written back when it was outside).
  bool GetValue(double* value, bool exchange) override;
  // Clamps, moves the track bar to the number and saves the page.
  void OnValueCommitted() override;
  // Moves the track bar to where the number lies on it.
  void SyncSlider(double value);

 private:
  QSlider* slider_;
  VMRPropPage* page_;
  double minimum_ = 0;
  double maximum_ = 100;
};
