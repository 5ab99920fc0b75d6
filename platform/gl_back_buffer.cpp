// The OpenGL back buffer's operations, carried out by the module beside the program: loaded when OpenGL is
// first asked for; until then there is nothing to release and no target.
#include "platform/back_buffers.h"
#include "platform/gl_back_buffer_module.h"
#include "platform/program_modules.h"

namespace {

// The module once loaded; null before, and when it cannot be had.
const GLBackBufferModule* gLoaded = nullptr;

// The module, loaded on the first call; null when it cannot be had (then OpenGL is unavailable).
const GLBackBufferModule* Module() {
  static bool tried = false;
  if (!tried) {
    tried = true;
    const auto entry = reinterpret_cast<decltype(&VmrGLBackBufferModule)>(
        ProgramModuleEntry(kGLBackBufferModuleName, kGLBackBufferModuleEntry));
    gLoaded = entry ? entry() : nullptr;
  }
  return gLoaded;
}

}  // namespace

int CreateGLBackBufferWindow() { return Module() ? Module()->makeWindow() : 0; }
int IsOpenGLBufferAvailable() { return Module() ? Module()->isAvailable() : 0; }
int PrepareGLBackBuffer(const BackBufferRect& rect) { return Module() ? Module()->prepare(&rect) : 0; }

void DrawColourMeshGL(const MeshStrips& strips) {
  if (gLoaded) gLoaded->drawMesh(&strips);
}
void ReadGLBackBuffer(int32_t width, int32_t height, uint8_t* pixels) {
  if (gLoaded) gLoaded->readBack(width, height, pixels);
}
void ReleaseGLRenderTarget() {
  if (gLoaded) gLoaded->releaseTarget();
}
void DestroyGLBackBuffer() {
  if (gLoaded) gLoaded->destroy();
}
void ReleaseGLContext() {
  if (gLoaded) gLoaded->releaseContext();
}

BackBufferRect GLTargetRect() { return gLoaded ? gLoaded->target() : BackBufferRect{}; }
int32_t GLTargetWidth() { return GLTargetRect().right - GLTargetRect().left; }
int32_t GLTargetHeight() { return GLTargetRect().bottom - GLTargetRect().top; }
int32_t GLTargetRowBytes() { return GLTargetWidth() * 4; }
int32_t GLTargetTotalBytes() { return GLTargetWidth() * GLTargetHeight() * 4; }
uint32_t GLRenderTargetsMade() { return gLoaded ? gLoaded->targetsMade() : 0; }
