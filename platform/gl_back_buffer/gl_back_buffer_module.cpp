// The OpenGL back buffer module: a context on an off-screen surface, a framebuffer object with an RGBA8 colour
// renderbuffer, and a small shader program that draws the strips with their vertex colours.
#include <QGuiApplication>
#include <QMatrix4x4>
#include <QOffscreenSurface>
#include <QOpenGLBuffer>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QOpenGLShaderProgram>
#include <QOpenGLVertexArrayObject>
#include <QSurfaceFormat>
#include <QThread>
#include <memory>

#include "platform/gl_back_buffer_module.h"

#ifndef GL_RGBA8
#define GL_RGBA8 0x8058
#endif

namespace {

// The one set of OpenGL objects the functions below share. The pointers are owned and freed by
// DeleteContext. Availability outlives them: after Destroy it stays 1 while context is null, which
// tells MakeWindow to build the context again.
struct GLBackBuffer {
  int availability = 0;  // 0 not yet tested, -1 unavailable, 1 available
  QOffscreenSurface* surface = nullptr;
  QOpenGLContext* context = nullptr;
  QOpenGLShaderProgram* program = nullptr;
  QOpenGLBuffer* vertices = nullptr;
  QOpenGLVertexArrayObject* vertexArray = nullptr;
  GLuint framebuffer = 0, renderbuffer = 0;
  int32_t renderWidth = 0, renderHeight = 0;
  BackBufferRect target{};
  uint32_t targetsMade = 0;
};

GLBackBuffer& Buffer() {
  static GLBackBuffer buffer;
  return buffer;
}

// The swizzle swaps the first and third colour bytes, and ReadBack swaps them again. Vertex bytes
// 10, 20, 30, 255 are stored as 30, 20, 10, 255 and handed back as 10, 20, 30, 255, so callers see
// one channel order throughout.
constexpr const char* kVertexShader = R"(
attribute vec2 position;
attribute vec4 colour;
uniform mat4 projection;
varying vec4 shade;
void main() {
  shade = colour.bgra;
  gl_Position = projection * vec4(position, 0.0, 1.0);
}
)";

constexpr const char* kFragmentShader = R"(
varying vec4 shade;
void main() { gl_FragColor = shade; }
)";

void ReleaseTarget();

void DeleteObjects(GLBackBuffer& b) {
  delete b.vertexArray;
  delete b.vertices;
  delete b.program;
  b.vertexArray = nullptr;
  b.vertices = nullptr;
  b.program = nullptr;
}

// Also clears up after a MakeContext that failed halfway, so any pointer may still be null. The
// target and the program objects go first, while the context is current, because their OpenGL
// names belong to it.
void DeleteContext(GLBackBuffer& b) {
  if (b.context) {
    if (b.context->makeCurrent(b.surface)) {
      ReleaseTarget();
      DeleteObjects(b);
      b.context->doneCurrent();
    } else {
      DeleteObjects(b);
    }
  }
  delete b.context;
  delete b.surface;
  b.context = nullptr;
  b.surface = nullptr;
  // ReleaseTarget has not run when the context could not be made current, so the names and sizes
  // are forgotten here as well.
  b.framebuffer = b.renderbuffer = 0;
  b.renderWidth = b.renderHeight = 0;
}

// Makes the surface, the context and the program; false (and nothing kept) when any of them fails or the
// context cannot make framebuffer objects.
bool MakeContext(GLBackBuffer& b) {
  auto* app = QGuiApplication::instance();
  // Qt wants an off-screen surface created on the application's own thread. When IsAvailable made
  // the call, a refusal here is remembered as unavailable.
  if (!app || QThread::currentThread() != app->thread()) return false;
  QSurfaceFormat format;
  format.setRedBufferSize(8);
  format.setGreenBufferSize(8);
  format.setBlueBufferSize(8);
  format.setAlphaBufferSize(8);
  format.setDepthBufferSize(0);
  format.setStencilBufferSize(0);
  b.surface = new QOffscreenSurface;
  b.surface->setFormat(format);
  b.surface->create();
  b.context = new QOpenGLContext;
  b.context->setFormat(format);
  bool ok = b.surface->isValid() && b.context->create() && b.context->makeCurrent(b.surface);
  if (ok) ok = b.context->functions()->hasOpenGLFeature(QOpenGLFunctions::Framebuffers);
  if (ok) {
    b.program = new QOpenGLShaderProgram;
    ok = b.program->addShaderFromSourceCode(QOpenGLShader::Vertex, kVertexShader) &&
         b.program->addShaderFromSourceCode(QOpenGLShader::Fragment, kFragmentShader);
    if (ok) {
      // Locations take effect at linking, so they are bound before it; DrawMesh relies on 0 for
      // position and 1 for colour.
      b.program->bindAttributeLocation("position", 0);
      b.program->bindAttributeLocation("colour", 1);
      ok = b.program->link();
    }
  }
  if (ok) {
    b.vertices = new QOpenGLBuffer(QOpenGLBuffer::VertexBuffer);
    b.vertices->setUsagePattern(QOpenGLBuffer::StreamDraw);
    ok = b.vertices->create();
    // Core profiles draw only through a vertex array object; others may lack one and need none.
    b.vertexArray = new QOpenGLVertexArrayObject;
    b.vertexArray->create();
  }
  if (ok) {
    b.context->doneCurrent();
    return true;
  }
  DeleteContext(b);
  return false;
}

bool MakeCurrent(GLBackBuffer& b) { return b.context && b.context->makeCurrent(b.surface); }

int IsAvailable() {
  GLBackBuffer& b = Buffer();
  if (b.availability == 0) b.availability = MakeContext(b) ? 1 : -1;
  return b.availability > 0 ? 1 : 0;
}

// The first call runs the availability test, which itself makes the context. Later calls make one
// only when Destroy has removed it; a failed test is not repeated.
int MakeWindow() {
  GLBackBuffer& b = Buffer();
  if (b.availability == 0) return IsAvailable();
  if (b.availability < 0) return 0;
  if (!b.context && !MakeContext(b)) return 0;
  return 1;
}

// Must succeed before DrawMesh and ReadBack: it leaves the context current and the framebuffer
// bound, which both depend on.
int Prepare(const BackBufferRect* area) {
  const BackBufferRect& rect = *area;
  GLBackBuffer& b = Buffer();
  if (!b.context && !MakeWindow()) return 0;
  if (!MakeCurrent(b)) return 0;
  // Taken in 64 bits because the difference may not fit in 32: from -1 to 2147483647 is
  // 2147483648, which is then refused.
  const int64_t width = int64_t(rect.right) - rect.left, height = int64_t(rect.bottom) - rect.top;
  if (width <= 0 || height <= 0 || width > INT32_MAX || height > INT32_MAX) return 0;
  QOpenGLFunctions* f = b.context->functions();
  while (f->glGetError() != GL_NO_ERROR) {
  }
  // A rectangle that only moves keeps its storage: 0 to 100 and then 50 to 150 are both 100 wide.
  // Only a new size, or a released target, makes another and counts it.
  if (width != b.renderWidth || height != b.renderHeight || !b.framebuffer) {
    ReleaseTarget();
    f->glGenFramebuffers(1, &b.framebuffer);
    f->glBindFramebuffer(GL_FRAMEBUFFER, b.framebuffer);
    f->glGenRenderbuffers(1, &b.renderbuffer);
    f->glBindRenderbuffer(GL_RENDERBUFFER, b.renderbuffer);
    f->glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, GLsizei(width), GLsizei(height));
    f->glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, b.renderbuffer);
    ++b.targetsMade;
  } else {
    f->glBindFramebuffer(GL_FRAMEBUFFER, b.framebuffer);
  }
  if (f->glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) return 0;
  // Recorded only once the framebuffer is complete. After a failed new one the sizes are still 0
  // from ReleaseTarget, so the next call builds again.
  b.target = rect;
  b.renderWidth = int32_t(width);
  b.renderHeight = int32_t(height);
  f->glViewport(0, 0, GLsizei(width), GLsizei(height));
  f->glClearColor(0, 0, 0, 0);
  f->glDisable(GL_DEPTH_TEST);
  f->glDisable(GL_CULL_FACE);
  f->glEnable(GL_BLEND);
  // Colours are taken as already multiplied by their alpha: the source is added whole to what the
  // target keeps.
  f->glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  return 1;
}

void DrawMesh(const MeshStrips* mesh) {
  const MeshStrips& strips = *mesh;
  GLBackBuffer& b = Buffer();
  if (!b.context || QOpenGLContext::currentContext() != b.context || !b.framebuffer) return;
  QOpenGLFunctions* f = b.context->functions();
  // Clearing comes before the test for vertices, so an empty mesh leaves a fully transparent
  // target rather than the previous drawing.
  f->glClear(GL_COLOR_BUFFER_BIT);
  if (strips.vertices.empty()) return;
  // Device y grows downward: the rectangle's top row is the framebuffer's first row, which read-back
  // returns first.
  QMatrix4x4 projection;
  projection.ortho(float(b.target.left), float(b.target.right), float(b.target.top), float(b.target.bottom), -1, 1);
  b.program->bind();
  b.program->setUniformValue("projection", projection);
  QOpenGLVertexArrayObject::Binder binder(b.vertexArray);
  b.vertices->bind();
  b.vertices->allocate(strips.vertices.data(), int(strips.vertices.size() * sizeof(MeshVertex)));
  f->glEnableVertexAttribArray(0);
  f->glEnableVertexAttribArray(1);
  f->glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(MeshVertex), nullptr);
  f->glVertexAttribPointer(1, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(MeshVertex),
                           reinterpret_cast<const void*>(offsetof(MeshVertex, colour)));
  GLint first = 0;
  for (uint32_t count : strips.counts) {
    // A strip needs three vertices to show a triangle, but a shorter one still takes up its place:
    // counts 4, 2, 5 draw from 0 and from 6.
    if (count >= 3) f->glDrawArrays(GL_TRIANGLE_STRIP, first, GLsizei(count));
    first += GLint(count);
  }
  f->glDisableVertexAttribArray(0);
  f->glDisableVertexAttribArray(1);
  b.vertices->release();
  b.program->release();
}

// The caller's buffer must hold width * height * 4 bytes. Rows follow each other without padding,
// since four-byte pixels always meet the alignment of 4.
void ReadBack(int32_t width, int32_t height, uint8_t* pixels) {
  GLBackBuffer& b = Buffer();
  if (!b.context || QOpenGLContext::currentContext() != b.context || !pixels || width <= 0 || height <= 0) return;
  QOpenGLFunctions* f = b.context->functions();
  f->glFlush();
  f->glPixelStorei(GL_PACK_ALIGNMENT, 4);
  f->glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
  const size_t count = size_t(width) * size_t(height);
  for (size_t i = 0; i < count; ++i) std::swap(pixels[4 * i], pixels[4 * i + 2]);
}

// Makes the context current to delete the names and leaves it so. The names and sizes are reset
// even if that fails, while the target rectangle keeps its last value.
void ReleaseTarget() {
  GLBackBuffer& b = Buffer();
  if ((b.framebuffer || b.renderbuffer) && MakeCurrent(b)) {
    QOpenGLFunctions* f = b.context->functions();
    f->glBindFramebuffer(GL_FRAMEBUFFER, b.context->defaultFramebufferObject());
    if (b.renderbuffer) f->glDeleteRenderbuffers(1, &b.renderbuffer);
    if (b.framebuffer) f->glDeleteFramebuffers(1, &b.framebuffer);
  }
  b.framebuffer = b.renderbuffer = 0;
  b.renderWidth = b.renderHeight = 0;
}

void Destroy() { DeleteContext(Buffer()); }

BackBufferRect Target() { return Buffer().target; }

void ReleaseContext() {
  GLBackBuffer& b = Buffer();
  // Another context that is current on this thread is left alone.
  if (b.context && QOpenGLContext::currentContext() == b.context) b.context->doneCurrent();
}

uint32_t TargetsMade() { return Buffer().targetsMade; }

// Filled by position, so the order here must follow the fields of GLBackBufferModule.
constexpr GLBackBufferModule kModule = {IsAvailable,   MakeWindow, Prepare,        DrawMesh, ReadBack,
                                        ReleaseTarget, Destroy,    ReleaseContext, Target,   TargetsMade};

}  // namespace

// C linkage keeps the name unmangled and default visibility exports it, so that the program can
// look the entry up by name.
extern "C" __attribute__((visibility("default"))) const GLBackBufferModule* VmrGLBackBufferModule() { return &kModule; }
