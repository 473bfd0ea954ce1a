/*
 * Collects vertices in client arrays and draws them from GL buffer objects. The setters write at a
 * shared cursor, addVertex moves it on, and commit uploads the arrays, turns the cursor into the
 * draw count and starts again at 0. Drawing commits by itself when something was written since the
 * last upload. The flags given to create decide which optional arrays are allocated, uploaded and
 * bound.
 */
#include "stretchbox/mesh.h"

#include "CCGL.h"

namespace util {

Mesh* Mesh::create(int capacity, bool withColours, bool withTexCoords, bool withNormals)
{
    auto* mesh = new Mesh();
    if (!mesh->init(capacity, withColours, withTexCoords, withNormals)) {
        // init refuses a negative capacity before it generates a buffer, so the destructor finds
        // no GL name to delete.
        delete mesh;
        return nullptr;
    }
    mesh->autorelease();
    return mesh;
}

bool Mesh::init(int vertices, bool withColours, bool withTexCoords, bool withNormals)
{
    if (vertices < 0) {
        return false;
    }
    capacity = vertices;
    size_t const n = static_cast<size_t>(vertices);
    // Sized once for the whole capacity, so an index below it stays in range; slots not yet
    // written hold zeros.
    positions.assign(n * 3, 0.0f);
    glGenBuffers(1, &positionBuffer);
    hasColours = withColours;
    if (hasColours) {
        colours.assign(n * 4, 0.0f);
        glGenBuffers(1, &colourBuffer);
    }
    hasTexCoords = withTexCoords;
    if (hasTexCoords) {
        texCoords.assign(n * 2, 0.0f);
        glGenBuffers(1, &texCoordBuffer);
    }
    hasNormals = withNormals;
    if (hasNormals) {
        normals.assign(n * 3, 0.0f);
        glGenBuffers(1, &normalBuffer);
    }
    return true;
}

Mesh::~Mesh()
{
    GLuint buffers[4];
    GLsizei count = 0;
    for (GLuint b : {positionBuffer, colourBuffer, texCoordBuffer, normalBuffer}) {
        // An array that was not asked for kept the name 0: a mesh with colours alone deletes two
        // buffers.
        if (b != 0) {
            buffers[count++] = b;
        }
    }
    if (count > 0) {
        glDeleteBuffers(count, buffers);
    }
}

void Mesh::setTexCoord(float u, float v)
{
    // With the mesh full the cursor equals the capacity and would index past the array.
    if (!hasTexCoords || cursor >= capacity) {
        return;
    }
    texCoords[cursor * 2] = u;
    texCoords[cursor * 2 + 1] = v;
    dirty = true;
}

void Mesh::setColor(float r, float g, float b, float a)
{
    if (!hasColours || cursor >= capacity) {
        return;
    }
    float* c = &colours[cursor * 4];
    c[0] = r;
    c[1] = g;
    c[2] = b;
    c[3] = a;
    dirty = true;
}

void Mesh::addVertex(float x, float y, float z)
{
    if (cursor >= capacity) {
        return;
    }
    float* p = &positions[cursor * 3];
    p[0] = x;
    p[1] = y;
    p[2] = z;
    // Closes the vertex. One whose colour or texture coordinate was not set keeps what its slot
    // held from the build before, as commit does not clear the arrays.
    ++cursor;
    dirty = true;
}

void Mesh::upload(GLuint buffer, std::vector<float> const& data)
{
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    // Replaces the buffer's whole store, so slots past the cursor go up too, with their old
    // contents.
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.size() * sizeof(float)), data.data(), GL_DYNAMIC_DRAW);
}

void Mesh::commit()
{
    upload(positionBuffer, positions);
    if (hasColours) {
        upload(colourBuffer, colours);
    }
    if (hasNormals) {
        upload(normalBuffer, normals);
    }
    if (hasTexCoords) {
        upload(texCoordBuffer, texCoords);
    }
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    // A second commit with nothing written between sets the count to 0, and so does changing one
    // colour after a commit and then drawing. That is why a rebuild has to add every vertex again.
    drawCount = cursor;
    cursor = 0;
    dirty = false;
    ++uploads;
}

void Mesh::draw(GLenum mode)
{
    // The count is known after the commit.
    if (dirty) {
        commit();
    }
    draw(mode, 0, drawCount);
}

void Mesh::draw(GLenum mode, int first, int count)
{
    if (dirty) {
        commit();
    }
    // Client states are global in GL: an array left enabled by an earlier draw would be read
    // through a pointer that is not this mesh's.
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
    if (!hasTexCoords) {
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    }
    glDisableClientState(GL_NORMAL_ARRAY);

    glEnableClientState(GL_VERTEX_ARRAY);
    glBindBuffer(GL_ARRAY_BUFFER, positionBuffer);
    // With a buffer bound, the null pointer means offset 0 in it. The call records the buffer
    // bound at that moment, so each bind has to precede its own pointer call.
    glVertexPointer(3, GL_FLOAT, 0, nullptr);
    if (hasColours) {
        glEnableClientState(GL_COLOR_ARRAY);
        glBindBuffer(GL_ARRAY_BUFFER, colourBuffer);
        glColorPointer(4, GL_FLOAT, 0, nullptr);
    }
    if (hasTexCoords) {
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glBindBuffer(GL_ARRAY_BUFFER, texCoordBuffer);
        glTexCoordPointer(2, GL_FLOAT, 0, nullptr);
    }
    if (hasNormals) {
        glEnableClientState(GL_NORMAL_ARRAY);
        glBindBuffer(GL_ARRAY_BUFFER, normalBuffer);
        glNormalPointer(GL_FLOAT, 0, nullptr);
    }
    // Never past the buffers' end.
    if (first >= 0 && count > 0 && first + count <= capacity) {
        // The range is held to the capacity, not to the draw count, so a caller's own range can
        // take in slots the last build did not write.
        glDrawArrays(mode, first, count);
        cocos2d::ccCountDrawCall();
    }

    glDisableClientState(GL_NORMAL_ARRAY);
    cocos2d::ccGLEnableDefaultClientStates();
    // A buffer left bound would turn the client-memory pointers of later drawing code into
    // offsets.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

}  // namespace util
