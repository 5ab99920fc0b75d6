#pragma once
// Transformed pictures: the image of a picture c under the transformation that takes a point d to a point b
// constructed from it, drawn as a colour mesh. A grid of nodes is laid over c's pixels; each node is carried
// through the construction (d placed at the node's place in the sketch, the chain from d to b recomputed)
// and each cell between four nodes is filled with the average of the colours sampled at its corners. Cells
// whose corners failed, and cells the transformation bends more than the object's mesh tolerance allows, are
// not drawn.
//
// The object is a plot (kinds/graphs/plots.h) whose samples are the mesh cells (render/colour_mesh.h); its parents
// are b, c, d and then the chain from d to b (kinds/loci/loci.h).
#include <cstdint>
#include <vector>

#include "kinds/geometric_kinds.h"
#include "model/geometry_math.h"
#include "model/gobj_handle.h"
#include "render/colour_mesh.h"
#include "render/snapshot_kinds.h"

struct GObj;
struct PolylineRecord;

// The columns and rows of cells of a w × h picture meshed with n cells: columns = floor(w / sqrt(w·h/n)),
// rows = n / columns, each at least 1.
void PictureMeshSize(int32_t width, int32_t height, int32_t cells, int32_t* columns, int32_t* rows);
// The mesh size of a transformed picture; 0 when the object or its picture's image does not exist.
int GetPictureMeshSize(const GObj* object, int32_t* columns, int32_t* rows);

// Mesh quality levels and their tolerances: 0 (0.001) drops cells bent a little, 3 (0) never drops a cell
// for bending.
constexpr int32_t kMeshQualityLevels = 4;
int32_t GetPictureMeshQuality(const GObj* object);
// Stores the level's tolerance; 0 for a level outside 0..3 or when memory is short.
int SetPictureMeshQuality(GObj* object, int32_t level);

// The least mesh whose colours and cells are made on the worker pool, one job per 1024 cells (at most 128); a
// smaller mesh is made on the calling thread, where it takes less time than waking the workers and waiting
// for the last of them. Measured side by side with bench/picture_mesh_bench (BM_PoolHandOff: the pooled half
// of the mesh on the calling thread against the pool, medians of 5 to 7, on a shared 8-processor machine):
// with the machine otherwise at a load near 8 the two cross at 8,192 cells (176 us either way; 4,096 cells:
// 86 us against 121 us; 16,384: 354 us against 230 us); at a load near 20 they cross between 16,384 cells
// (375 us against 516 us) and 32,768 (727 us against 625 us); with every processor kept busy by the bench,
// the pool is ahead from 1,024 cells on (229 us against 146 us). The threshold lies within the crossing
// under the heavier load.
constexpr int32_t kPooledMeshCells = 24576;

// The compute of transformed pictures.
void ComputeTransformedPicture(GObj* object, const GObjHandle* parents);

// Draws through the polyline record the lines along the mesh's first and last node rows and columns; with
// detailed, also those at half (more than 2 cell rows or columns) and a quarter and three quarters (more
// than 5) of the way. Each line runs across valid cells only, one polyline per run.
void DrawTransformedPictureMesh(const GObj* object, PolylineRecord* path, int detailed);

// --- what InstallGeometricKinds installs ---
std::vector<MethodOps> TransformedPictureMethodOps();
SnapshotKind ColourMeshSnapshotOps();

// The polylines of the outline of a mesh of columns × rows cells (row by row in the cells), as
// DrawTransformedPictureMesh draws them.
std::vector<std::vector<PointD>> MeshOutlineRuns(const MeshCell* cells, uint32_t count, int32_t columns, int32_t rows,
                                                 int detailed);
