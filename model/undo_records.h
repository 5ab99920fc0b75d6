#pragma once
// The types of undo records (the type byte of a record header). Types 1 to 21 share their number with the
// undo action names (string group 8) that label an entry of one record of that type.
#include <cstdint>

enum UndoRecordType : uint32_t {
  kUndoConstruct = 1,
  kUndoDelete = 2,
  kUndoMergePoints = 3,
  kUndoMergeTo = 4,
  kUndoSplitPoint = 5,
  kUndoSplitFrom = 6,
  kUndoHide = 7,
  kUndoShow = 8,
  kUndoResizePlot = 9,
  kUndoPolarGrid = 10,
  kUndoSquareGrid = 11,
  kUndoRectangularGrid = 12,
  kUndoChangeAxis = 13,
  kUndoEditCaption = 14,
  kUndoRedefine = 15,
  kUndoEditCoordinates = 16,
  kUndoRescaleCoordinates = 17,
  kUndoResizePicture = 18,
  kUndoReplacePicture = 19,
  kUndoResizeCaption = 20,
  kUndoAnimate = 21,
  kUndoGeometryBlock = 22,
  kUndoDataWords = 23,
  kUndoParameterValues = 24,
  kUndoSavedParentLists = 25,
  kUndoAddSelection = 26,
  kUndoCallback = 27,
  kUndoPreviousSelection = 28,
  kUndoMergeFlips = 29,
  kUndoEnd = 30,
  kUndoLabelRecord = 31,
  kUndoTextLabel = 32,
};

// Undo action names that name no record type: items 22 to 33 of the action names (string group 8).
enum UndoActionName : uint16_t {
  kUndoTranslate = 22,
  kUndoRotate = 23,
  kUndoDilate = 24,
  kUndoReflect = 25,
  kUndoIdentity = 26,
  kUndoPaste = 27,
  kUndoChange = 28,
  kUndoAlign = 29,
  kUndoCreateMarker = 30,
  kUndoChangeMarker = 31,
  kUndoChangeGridStyle = 32,
  kUndoChangeFunctionNotation = 33,
};
