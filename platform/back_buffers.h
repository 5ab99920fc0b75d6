#pragma once
// Off-screen back buffers that draw colour meshes smoothly shaded: triangle strips whose vertices carry a
// colour each, blended with factors one and one minus source alpha over a transparent clear and read back as
// 32-bit pixels with the bytes blue, green, red, alpha (QImage::Format_ARGB32), top row first.
//
// Two of them: an OpenGL one (a context on an off-screen surface and a framebuffer object with a colour
// renderbuffer of each request's exact size), and a software rasteriser of the same strips into an image
// (Gouraud-shaded triangles without antialiasing) that keeps the device's names and growth rules: the
// device grows with a 32-pixel margin and the vertex buffer grows to the largest request, neither shrinks.
// Both are process-wide, made with the main window and released when it goes. User-interface thread only.
#include <cstdint>
#include <vector>

// One strip vertex: device coordinates and the colour word 0xAARRGGBB (bytes blue, green, red, alpha).
struct MeshVertex {
  float x;
  float y;
  float z;
  uint32_t colour;
};
static_assert(sizeof(MeshVertex) == 16);

// Triangle strips: the vertices of all strips in order, and the number of vertices of each.
struct MeshStrips {
  std::vector<MeshVertex> vertices;
  std::vector<uint32_t> counts;
};

// The area being rendered, in device units (right and bottom exclusive).
struct BackBufferRect {
  int32_t left, top, right, bottom;
};

// --- OpenGL ---
// Makes the off-screen surface and context when OpenGL is available; 1 when it is, else 0.
int CreateGLBackBufferWindow();
// Whether OpenGL can render off screen: tested on the first call (a context must be made current and
// support framebuffer objects); a failure leaves it unavailable for the run.
int IsOpenGLBufferAvailable();
// Makes the context current (made first when OpenGL is available and there is none) and the framebuffer
// ready for drawing the rectangle: a new framebuffer object
// when the rectangle's size differs from the current one. 1 when the framebuffer is complete, else 0 (then
// the caller falls back and still releases the context).
int PrepareGLBackBuffer(const BackBufferRect& rect);
// Clears the framebuffer to transparent and draws the strips.
void DrawColourMeshGL(const MeshStrips& strips);
// Copies width × height pixels of the framebuffer into pixels (width × 4 bytes a row, top row first) with
// the bytes blue, green, red, alpha.
void ReadGLBackBuffer(int32_t width, int32_t height, uint8_t* pixels);
// Deletes the framebuffer object and its renderbuffer (the context must be current, or is made so).
void ReleaseGLRenderTarget();
// Deletes the render target, the context and the surface. A later CreateGLBackBufferWindow makes them again.
void DestroyGLBackBuffer();

BackBufferRect GLTargetRect();
int32_t GLTargetWidth();
int32_t GLTargetHeight();
int32_t GLTargetRowBytes();
int32_t GLTargetTotalBytes();
// Makes no context current (after one mesh drawing).
void ReleaseGLContext();
// How many framebuffer objects have been made in this run.
uint32_t GLRenderTargetsMade();

// --- software rasteriser under the Direct3D names ---
// Marks the software device as made; always 1.
int CreateD3DBufferWindow();
// Always 1: the software path needs nothing of the system.
int IsDirect3DAvailable();
// Makes the device at least (width + 32) × (height + 32), never smaller than it is. 1 when ready.
int EnsureD3DDevice(int32_t width, int32_t height);
// Readies the device for drawing the rectangle with up to vertexCount vertices: the device as
// EnsureD3DDevice makes it, the vertex buffer grown to vertexCount × 16 bytes, the viewport and the
// orthographic projection of the rectangle. 1 when ready.
int PrepareD3DBuffer(const BackBufferRect& rect, uint32_t vertexCount, int32_t width, int32_t height);
// Clears the viewport to 0 (transparent).
void ClearD3DTarget();
// The vertex buffer to fill before drawing (null when there is none) and its size in vertices.
MeshVertex* D3DVertexBuffer();
uint32_t D3DVertexBufferBytes();
// Draws count vertices of the vertex buffer from first as a triangle strip of count − 2 triangles.
void DrawD3DTriangleStrip(uint32_t first, uint32_t count);
// The device's pixels (bytes blue, green, red, alpha, top row first), its size and row pitch; 1 when there
// is a device.
int ReadD3DBuffer(const uint8_t** bits, int32_t* width, int32_t* height, int32_t* pitch);
// Releases the device, its surface and the vertex buffer and clears their sizes.
void ReleaseD3DResources();
int32_t D3DDeviceWidth();
int32_t D3DDeviceHeight();
