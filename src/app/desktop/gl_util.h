#pragma once
// Small OpenGL helpers of the desktop drawer (GL 3.3 core through libepoxy).
#include "app/desktop/image_io.h"
#include "app/desktop/meshes.h"

#include <epoxy/gl.h>

#include <cstddef>
#include <string>

namespace carpark::desktop {

/// Compiles and links a program; 0 with the compiler's message when it fails.
GLuint compileProgram(const char* vertexSource, const char* fragmentSource, std::string& error);
/// Points vertex attribute index at size floats, offset bytes into each stride-byte record of the
/// bound array buffer, and enables it.
void floatAttribute(GLuint index, GLint size, std::size_t stride, std::size_t offset);

/// A mesh in GPU buffers: positions, normals, UVs and tints in one interleaved buffer.
struct GpuMesh {
    GLuint vao = 0, vbo = 0, ibo = 0;
    GLsizei indexCount = 0;
    void upload(const MeshData& data);
    void release();
    void draw() const;
};

enum class TextureWrap { Repeat, Clamp };
/// Uploads RGBA rows as given (row 0 at texture v = 0) with mipmaps; returns the texture.
GLuint uploadTexture(const ImageRgba& image, TextureWrap wrap);
/// Uploads a single-channel coverage bitmap (font atlases).
GLuint uploadCoverage(const std::uint8_t* data, int width, int height);

} // namespace carpark::desktop
