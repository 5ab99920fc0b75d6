#include "storage/engine_start.h"

#include <cstdlib>
#include <memory>
#include <new>

#include "calc/calculation_object.h"
#include "calc/coordinates_equations.h"
#include "calc/measurement_display.h"
#include "calc/parametric_colour.h"
#include "calc/tables.h"
#include "foundation/deferred_tasks.h"
#include "foundation/engine_memory.h"
#include "foundation/host_services.h"
#include "foundation/listener_list.h"
#include "foundation/shutdown_list.h"
#include "foundation/stream_handles.h"
#include "foundation/text_encodings.h"
#include "interact/commands/command_layer.h"
#include "interact/commands/custom_transforms.h"
#include "interact/commands/graph_commands.h"
#include "interact/commands/iteration_commands.h"
#include "interact/commands/locus_commands.h"
#include "interact/commands/plot_commands.h"
#include "interact/commands/properties_command.h"
#include "interact/commands/table_commands.h"
#include "interact/commands/transform_commands.h"
#include "interact/custom_tools/script_view.h"
#include "interact/custom_tools/tool_apply.h"
#include "interact/custom_tools/tool_menus.h"
#include "interact/menus/menu_item_services.h"
#include "interact/menus/menu_support.h"
#include "interact/tools/caption_tracking.h"
#include "interact/tools/construction_tracking.h"
#include "interact/tools/info_balloons.h"
#include "interact/tools/marker_tool.h"
#include "interact/tools/picture_handle_tracking.h"
#include "interact/tools/text_tool.h"
#include "interact/tools/tool_dispatch.h"
#include "interact/tools/tool_services.h"
#include "kinds/geometric_kinds.h"
#include "kinds/loci/loci.h"
#include "kinds/pictures/pictures.h"
#include "model/engine_defaults.h"
#include "model/engine_state.h"
#include "model/object_factory.h"
#include "model/resource_registry.h"
#include "model/service_ops.h"
#include "model/sketch.h"
#include "motion/action_buttons.h"
#include "motion/drag.h"
#include "motion/motion_engine.h"
#include "motion/motion_services.h"
#include "render/colour_utils.h"
#include "render/drawing_metrics.h"
#include "render/print_layout.h"
#include "render/render_services.h"
#include "render/stroke_tables.h"
#include "storage/clipboard_formats.h"
#include "storage/document_file.h"
#include "storage/picture_clipboard.h"
#include "storage/picture_records.h"
#include "storage/preference_records.h"
#include "storage/preferences_dialog.h"
#include "storage/preferences_file.h"
#include "storage/tool_clipboard.h"
#include "storage/tool_folder.h"
#include "text/formatted_text_record.h"
#include "text/labels/genus_names.h"
#include "text/objects/in_place_edit.h"
#include "text/objects/picture_references.h"
#include "text/objects/text_objects.h"
#include "text/text_services.h"

namespace {

// Every folder's registrations, held while the engine runs and put back when it stops.
struct EngineRegistrations {
  RenderServicesScope render;
  GeometricKindsScope kinds;
  TextServicesScope text;
  FormattedTextScope formattedText;
  CaptionClassScope captions;
  MeasurementKindsScope measurements;
  CalculationObjectsScope calculations;
  CoordinatesEquationsScope coordinatesEquations;
  TablesScope tables;
  MotionEngineScope motion;
  // Link buttons name their pages by index in documents.
  DocumentFileLinkOpsInstaller buttonLinks{[] {
    DocumentFileLinkOps ops = InstalledDocumentFileLinkOps();
    ops.RemapLinkButtonPages = RemapLinkButtonPages;
    return ops;
  }()};
  CommandLayerScope commands;
  // After the command layer, whose interaction record it completes.
  ParametricColourScope parametricColour;
  PlotCommandsScope plotCommands;
  IterationCommandsScope iterationCommands;
  LocusCommandsScope loci;
  GraphCommandsScope graphCommands;
  TransformCommandsScope transforms;
  CustomTransformsScope customTransforms;
  MenuSupportScope menus;
  MenuItemServicesScope menuItems;
  ToolServicesScope tools;
  // After the tool layer, whose interaction record it completes.
  InfoBalloonsScope infoBalloons;
  // After the tool layer and the menus, whose link and host records it completes.
  PropertiesSheetScope propertiesSheet;
  // After the tool layer, whose handler record it completes.
  CustomToolsScope customTools;
  TableCommandsScope tableCommands;
  ScriptViewModelScope scriptViewModel;
  ToolMenusScope toolMenus;
  InPlaceEditScope inPlaceEditing;
  TextToolScope textTool;
  DragServiceOpsInstaller arrowDrags{ArrowDragOps()};
  MotionOwnerOpsInstaller toolAction{ToolActionOwner()};
  MotionOwnerOpsInstaller locusMode{LocusModeOwner()};
  MotionOwnerOpsInstaller captionEditing{CaptionEditingOwner()};
  MarkerToolScope markerTool;
  MotionOwnerOpsInstaller inkStroke{InkStrokeOwner()};
  MotionOwnerOpsInstaller infoBalloonsOwner{InfoBalloonsOwner()};
  ClipboardServicesScope clipboard;
  CustomToolClipboardScope customToolClipboard;
  PicturesScope pictures;
  PictureReferencesScope pictureReferences;
  PictureHandleTrackingScope pictureHandles;
  CaptionTrackingScope captionTracking;
  PictureRecordsScope pictureRecords;
  PictureClipboardScope pictureClipboard;
  PreferencesCommandScope preferencesCommand;
  ToolFolderScope toolFolder;
  // After the tool folder, whose start step it keeps.
  EngineStartOpsInstaller startSteps{StartSteps()};
  // The undo log's own operations; tests put others in their place.
  UndoLogOpsInstaller undoLog{{NewUndoEntry, WriteUndoObjectList, CommitUndoEntry}};
  SketchRenderLinksInstaller background{SketchBackground()};

  // Drags follow the drag mode of the arrow tool in use.
  static DragServiceOps ArrowDragOps() {
    DragServiceOps ops = InstalledDragServiceOps();
    ops.ArrowToolMode = GetArrowDragMode;
    return ops;
  }

  // Stopping the tool action cancels the construction in progress.
  static MotionOwnerOps ToolActionOwner() {
    MotionOwnerOps ops = InstalledMotionOwnerOps();
    ops.EndToolTracking = StopToolAction;
    return ops;
  }

  // Stopping the caption-editing activity closes the front sketch's caption editor, keeping its text.
  static MotionOwnerOps CaptionEditingOwner() {
    MotionOwnerOps ops = InstalledMotionOwnerOps();
    ops.EndCaptionEditing = [] { CloseSketchTextEditor(CurrentSketch(), 1); };
    return ops;
  }

  // Stopping the ink activity turns the view's wet ink into a picture.
  static MotionOwnerOps InkStrokeOwner() {
    MotionOwnerOps ops = InstalledMotionOwnerOps();
    ops.EndInkStroke = FinishInkStroke;
    return ops;
  }

  // Stopping the balloon activity closes every information balloon at once.
  static MotionOwnerOps InfoBalloonsOwner() {
    MotionOwnerOps ops = InstalledMotionOwnerOps();
    ops.CloseInfoBalloons = [] { CloseInfoBalloons(1); };
    return ops;
  }

  // Dragging the driver of a locus along its own path leaves a locus of its mode as it is.
  static MotionOwnerOps LocusModeOwner() {
    MotionOwnerOps ops = InstalledMotionOwnerOps();
    ops.LocusMode = LocusModeOf;
    return ops;
  }

  // A sketch is drawn over the background colour of its preferences.
  static SketchRenderLinks SketchBackground() {
    SketchRenderLinks links = InstalledSketchRenderLinks();
    links.BackgroundColour = [](Colorref* colour) {
      const Sketch* sketch = CurrentSketch();
      if (!sketch) return 0;
      *colour = sketch->preferences.colourSlots[kBackgroundColourSlot] & 0xFFFFFF;
      return 1;
    };
    return links;
  }

  static EngineStartOps StartSteps() {
    EngineStartOps ops = InstalledEngineStartOps();
    ops.LoadGenusNameForms = LoadGenusNameForms;
    return ops;
  }
};

// What the running engine holds besides the folders' own state.
struct EngineRun {
  std::unique_ptr<EngineRegistrations> registrations;
  std::new_handler previousNewHandler = nullptr;
  bool madeStreamTable = false;
  bool running = false;
};
EngineRun gEngine;

// The last resort when the heap is exhausted beyond the reserve: the process ends.
[[noreturn]] void OutOfMemoryExit() { std::_Exit(1); }

void FreeEngineBasics() {
  SetCustomColours(nullptr);
  if (gEngine.madeStreamTable) FreeStreamTable();
  gEngine.madeStreamTable = false;
  FreeMemoryReserve();
  std::set_new_handler(gEngine.previousNewHandler);
  gEngine.previousNewHandler = nullptr;
  gEngine.registrations.reset();
}

bool FailStart() {
  FreeSharedResources();
  SetCustomColours(nullptr);
  EngineStartServices().FreeCommandSlots();
  FreeEngineBasics();
  return false;
}

}  // namespace

bool StartEngine() {
  if (gEngine.running) return true;
  // The tables are filled before anything reads them.
  gEngine.registrations = std::make_unique<EngineRegistrations>();

  SetSharedResourceRegistry(nullptr);
  gEngine.previousNewHandler = std::set_new_handler(OutOfMemoryExit);
  if (!AllocateMemoryReserve()) return FailStart();

  if (!StreamTableExists()) {
    if (CreateStreamTable() != kResultOk) {
      gEngine.madeStreamTable = StreamTableExists();
      return FailStart();
    }
    gEngine.madeStreamTable = true;
  }

  SetDefaultEncodingIndex(static_cast<EncodingIndex>(Host().GetLanguageIndex()));

  SetCustomColours(GetCustomColours());
  ScaleStrokeWidths(1.0);

  PreferencesRecord defaults;
  InitPreferenceDefaults(&defaults);
  InstallLivePreferences(defaults);
  LoadAppPreferencesFile();

  ResetDrawingMetrics();

  ClearEngineInteractionFlags();
  SetPrintScale(nullptr, nullptr);
  EngineStartServices().LoadGenusNameForms();

  ResourceRegistry* registry = NewResourceRegistry();
  if (!registry) {
    EngineStartServices().FreeStatusPrompt();
    return FailStart();
  }
  SetSharedResourceRegistry(registry);

  EngineStartServices().QueueToolFolderScan();
  gEngine.running = true;
  return true;
}

void ShutDownEngine() {
  if (!gEngine.running) return;
  if (PendingQuitSaveValue() != 0) SaveAppPreferencesFile();
  FlushDeferredTasks();
  RemoveAllListeners(GlobalListenerList());
  PictureServices().ReleaseAllPictures();
  FreeSharedResources();
  EngineStartServices().FreeCommandSlots();
  FreeStreamTable();
  gEngine.madeStreamTable = false;
  EngineStartServices().FreeStatusPrompt();
  SetCustomColours(nullptr);
  RunShutdownListeners();
  FreeMemoryReserve();
  std::set_new_handler(gEngine.previousNewHandler);
  gEngine.previousNewHandler = nullptr;
  gEngine.registrations.reset();
  gEngine.running = false;
}

bool EngineRunning() { return gEngine.running; }
