/*
 * Wraps the OpenGL calls for building programs, uploading meshes and textures, and drawing. Every
 * function needs a current GL context on the calling thread. Program building reports failure as 0
 * plus a message and deletes what it had created. The returned names belong to the caller, and a
 * mesh keeps its own until release(). Bindings are not restored: uploads leave their texture bound
 * and draw leaves its vertex array bound.
 */
#include "app/desktop/gl_util.h"

#include <cstddef>

namespace carpark::desktop {

namespace {
// Returns 0 with the driver's log in error, cut to fit the buffer; on success error is left
// untouched.
GLuint compileShader(GLenum type, const char* source, std::string& error) {
    GLuint s = glCreateShader(type);
    glShaderSource(s, 1, &source, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[2048] = {};
        glGetShaderInfoLog(s, sizeof log, nullptr, log);
        error =
            std::string(type == GL_VERTEX_SHADER ? "vertex shader: " : "fragment shader: ") + log;
        glDeleteShader(s);
        return 0;
    }
    return s;
}
} // namespace

GLuint compileProgram(const char* vertexSource, const char* fragmentSource, std::string& error) {
    GLuint vs = compileShader(GL_VERTEX_SHADER, vertexSource, error);
    if (!vs) {
        return 0;
    }
    GLuint fs = compileShader(GL_FRAGMENT_SHADER, fragmentSource, error);
    if (!fs) {
        glDeleteShader(vs);
        return 0;
    }
    GLuint p = glCreateProgram();
    glAttachShader(p, vs);
    glAttachShader(p, fs);
    glLinkProgram(p);
    // Attached shaders are only marked for deletion here. GL frees them when the program goes, so
    // deleting the program later is enough.
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[2048] = {};
        glGetProgramInfoLog(p, sizeof log, nullptr, log);
        error = std::string("link: ") + log;
        glDeleteProgram(p);
        return 0;
    }
    return p;
}

// Overwrites the three names without deleting old ones, so a mesh that already holds buffers must
// be released first.
void GpuMesh::upload(const MeshData& data) {
    glGenVertexArrays(1, &vao);
    glGenBuffers(1, &vbo);
    glGenBuffers(1, &ibo);
    glBindVertexArray(vao);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.vertices.size() * sizeof(Vertex)),
                 data.vertices.data(), GL_STATIC_DRAW);
    // The vertex array records this index buffer binding, which is why draw only has to bind the
    // vertex array. It must therefore be made while vao is bound.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER,
                 static_cast<GLsizeiptr>(data.indices.size() * sizeof(std::uint32_t)),
                 data.indices.data(), GL_STATIC_DRAW);
    auto attrib = [](GLuint index, GLint size, std::size_t offset) {
        floatAttribute(index, size, sizeof(Vertex), offset);
    };
    // The locations 0 to 3 must match the inputs of the shaders that draw the mesh. Each call also
    // records the buffer now bound to GL_ARRAY_BUFFER, so vbo has to be bound by this point.
    attrib(0, 3, offsetof(Vertex, position));
    attrib(1, 3, offsetof(Vertex, normal));
    attrib(2, 2, offsetof(Vertex, uv));
    attrib(3, 4, offsetof(Vertex, tint));
    // Unbinding keeps later index buffer bindings from changing this mesh's vertex array.
    glBindVertexArray(0);
    indexCount = static_cast<GLsizei>(data.indices.size());
}

void GpuMesh::release() {
    if (vao) {
        glDeleteVertexArrays(1, &vao);
        glDeleteBuffers(1, &vbo);
        glDeleteBuffers(1, &ibo);
    }
    // Zeroing the names makes a second release do nothing and lets upload be called again.
    vao = vbo = ibo = 0;
}

void GpuMesh::draw() const {
    glBindVertexArray(vao);
    // The null pointer is a byte offset of zero into the index buffer held by the vertex array.
    glDrawElements(GL_TRIANGLES, indexCount, GL_UNSIGNED_INT, nullptr);
}

GLuint uploadTexture(const ImageRgba& image, TextureWrap wrap) {
    GLuint t = 0;
    glGenTextures(1, &t);
    glBindTexture(GL_TEXTURE_2D, t);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, image.width, image.height, 0, GL_RGBA,
                 GL_UNSIGNED_BYTE, image.pixels.data());
    // The minifying filter below reads mipmaps; without the full chain the texture would be
    // incomplete and would not sample properly.
    glGenerateMipmap(GL_TEXTURE_2D);
    GLint w = wrap == TextureWrap::Repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, w);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, w);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    return t;
}

GLuint uploadCoverage(const std::uint8_t* data, int width, int height) {
    GLuint t = 0;
    glGenTextures(1, &t);
    glBindTexture(GL_TEXTURE_2D, t);
    // Rows are tightly packed single bytes. With GL's default alignment of 4, a 5-pixel row would
    // be read as 8 bytes and the image would be skewed.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, width, height, 0, GL_RED, GL_UNSIGNED_BYTE, data);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // There are no mipmaps here, so the default minifying filter, which needs them, has to be
    // replaced.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    return t;
}

// The offset is in bytes from the start of the bound GL_ARRAY_BUFFER, passed as a pointer only
// because the GL signature asks for one.
void floatAttribute(GLuint index, GLint size, std::size_t stride, std::size_t offset) {
    glEnableVertexAttribArray(index);
    glVertexAttribPointer(index, size, GL_FLOAT, GL_FALSE, static_cast<GLsizei>(stride),
                          reinterpret_cast<const void*>(offset));
}

} // namespace carpark::desktop
