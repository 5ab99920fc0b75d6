#pragma once
// The OpenGL back buffer lives in a module of its own, beside the program, which the program loads when it
// first asks for OpenGL: the program starts without the OpenGL libraries of the toolkit. The module's one
// entry point gives this table; each operation is the one of back_buffers.h named beside it.
#include <cstdint>

#include "platform/back_buffers.h"

struct GLBackBufferModule {
  int (*isAvailable)();                                              // IsOpenGLBufferAvailable
  int (*makeWindow)();                                               // CreateGLBackBufferWindow
  int (*prepare)(const BackBufferRect* rect);                        // PrepareGLBackBuffer
  void (*drawMesh)(const MeshStrips* strips);                        // DrawColourMeshGL
  void (*readBack)(int32_t width, int32_t height, uint8_t* pixels);  // ReadGLBackBuffer
  void (*releaseTarget)();                                           // ReleaseGLRenderTarget
  void (*destroy)();                                                 // DestroyGLBackBuffer
  void (*releaseContext)();                                          // ReleaseGLContext
  BackBufferRect (*target)();                                        // GLTargetRect
  uint32_t (*targetsMade)();                                         // GLRenderTargetsMade
};

// The module's entry point and file's base name.
extern "C" const GLBackBufferModule* VmrGLBackBufferModule();
constexpr char kGLBackBufferModuleEntry[] = "VmrGLBackBufferModule";
constexpr char kGLBackBufferModuleName[] = "vmr_gl_back_buffer";
