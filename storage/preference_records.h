#pragma once
// The preference records. The document part of the preferences travels as records 10002 to 10044 in every
// page body and in the preferences file; the application part as records 20002 to 20036 in the preferences
// file only. Every reader takes one record and applies it only when its size and value are sound; anything
// else keeps the value in force.
#include <cstdint>

#include "foundation/stream_handles.h"
#include "model/engine_defaults.h"
#include "platform/result_codes.h"

namespace PreferenceTag {
constexpr uint32_t kFileStart = 20001;
// Document part.
constexpr uint32_t kFirstDocument = 10001;
constexpr uint32_t kLastDocument = 19999;
constexpr uint32_t kAutoLabelMeasured = 10002;  // then one tag per flag up to kParameterEditBoxes
constexpr uint32_t kParameterEditBoxes = 10007;
constexpr uint32_t kUpdateWhenRestyling = 10008;
constexpr uint32_t kColourSlot = 10020;
constexpr uint32_t kTraceFading = 10021;
constexpr uint32_t kUpdateColours = 10022;
constexpr uint32_t kRandomFillColours = 10023;
constexpr uint32_t kPrecision = 10040;
constexpr uint32_t kDistanceUnit = 10041;
constexpr uint32_t kAngleUnit = 10042;
constexpr uint32_t kTextStyle = 10044;
// Application part.
constexpr uint32_t kFirstApplication = 20000;
constexpr uint32_t kLastApplication = 20999;
constexpr uint32_t kSlowBackgroundSketches = 20002;
constexpr uint32_t kMotionSpeed = 20003;
constexpr uint32_t kResolution = 20004;
constexpr uint32_t kPointLocusSamples = 20006;
constexpr uint32_t kFunctionPlotSamples = 20007;
constexpr uint32_t kMaxPlotSamples = 20008;
constexpr uint32_t kColourList = 20012;
constexpr uint32_t kExportArrowheads = 20014;
constexpr uint32_t kClipboardBitmapScale = 20016;
constexpr uint32_t kMaxIterationSamples = 20018;
constexpr uint32_t kOlderDocumentEncoding = 20021;
constexpr uint32_t kUseOlderDocumentEncoding = 20022;
constexpr uint32_t kPictureTransparentColour = 20023;
constexpr uint32_t kOlderInteriorOpacity = 20024;
constexpr uint32_t kDoubleClickDeselects = 20025;
constexpr uint32_t kSelectionMagnetism = 20026;
constexpr uint32_t kMeshBackEnd = 20027;
constexpr uint32_t kClipboardBitmapOnly = 20028;
constexpr uint32_t kFrameNewInteriors = 20029;
constexpr uint32_t kBalloonsDescribe = 20030;
constexpr uint32_t kNewButtonOptions = 20032;
constexpr uint32_t kNewInteriorOpacity = 20033;
constexpr uint32_t kMarkerInk = 20034;
constexpr uint32_t kMarkerWidth = 20035;
constexpr uint32_t kToolFolder = 20036;
}  // namespace PreferenceTag

// The motion speed is stored divided by this.
constexpr double kStoredMotionSpeedFactor = 1.98;
// The fewest samples a locus or plot takes, and the limits of the largest sample counts.
constexpr int32_t kMinPlotSamples = 22;
constexpr int32_t kMaxPlotSamplesLimit = 500000;
constexpr int32_t kMaxIterationSamplesLimit = 400000;
// Payload sizes: a style record holds its fields and the face record, then four zero bytes; it is not written
// when the face record would take this many bytes or more.
constexpr uint32_t kTextStyleRecordMinSize = 28;
constexpr uint32_t kFaceRecordSizeLimit = 247;
constexpr uint32_t kToolFolderMaxLength = sizeof(PreferencesRecord::toolFolder) - 1;

// Fills a record with the defaults: the built-in ones, the default text styles and colours, the system's
// encoding and the desktop's resolution (100 pixels per inch when the desktop cannot tell); then derives.
void InitPreferenceDefaults(PreferencesRecord* record);
// The values derived from the stored ones: the resolution in use is the resolution base, the largest sample
// count of loci and plots at least 22, and the sample counts of new loci and plots between 22 and it.
void DerivePreferenceValues(PreferencesRecord* record);

// All document records, in their order.
ResultCode WriteDocumentPreferences(const DocumentPreferences& preferences, StreamHandle stream);
// Reads the next record, a document record (tags 10001 to 19999; other tags give 30). A record of an
// unknown tag, a wrong size or an unsound value changes nothing.
ResultCode ReadDocumentPreference(StreamHandle stream, DocumentPreferences* preferences);

// All application records of a record and the colour list, in their order.
ResultCode WriteAppPreferences(StreamHandle stream, const PreferencesRecord& record,
                               const ApplicationColourList& colours);
// Reads the next record, an application record (tags 20000 to 20999; other tags give 30). A colour list goes
// to *colours with *colourListRead set to 1. A record of an unknown tag, a wrong size or an unsound value
// changes nothing.
ResultCode ReadAppPreferences(StreamHandle stream, PreferencesRecord* record, ApplicationColourList* colours,
                              int* colourListRead);
