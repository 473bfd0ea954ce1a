#pragma once
// A fixed number of vertices for direct GL drawing: positions and, optionally, colours,
// texture coordinates and normals, kept in client memory and uploaded into one buffer object
// per array when they changed. Needs the GL context for its whole life.
#include <vector>

#include "CCGL.h"
#include "CCObject.h"

namespace util {

class Mesh : public cocos2d::CCObject {
public:
    // Autoreleased; generates a buffer object for every array it has.
    static Mesh* create(int capacity, bool withColours, bool withTexCoords, bool withNormals);
    ~Mesh() override;

    // The vertex at the write cursor; the cursor stays. A vertex is its texture coordinate and
    // colour set first, then its position added.
    void setTexCoord(float u, float v);
    void setColor(float r, float g, float b, float a);
    // Writes the position and moves the cursor on. Writes beyond the capacity are ignored.
    void addVertex(float x, float y, float z);

    // Uploads every array whole; the vertices written become the ones drawn and the cursor
    // returns to 0 (a mesh is rebuilt by writing all its vertices again).
    void commit();
    // Commits first when dirty; leaves the engine's default client states and no array buffer.
    void draw(GLenum mode, int first, int count);
    // Every vertex written before the commit.
    void draw(GLenum mode);

    int getCapacity() const { return capacity; }
    int getDrawCount() const { return drawCount; }
    bool isDirty() const { return dirty; }
    // Commits so far (each uploads every array).
    int getUploadCount() const { return uploads; }

private:
    Mesh() = default;
    bool init(int vertices, bool withColours, bool withTexCoords, bool withNormals);
    static void upload(GLuint buffer, std::vector<float> const& data);

    std::vector<float> positions;
    GLuint positionBuffer = 0;
    int capacity = 0;
    std::vector<float> colours;
    GLuint colourBuffer = 0;
    std::vector<float> texCoords;
    GLuint texCoordBuffer = 0;
    std::vector<float> normals;
    GLuint normalBuffer = 0;
    bool hasColours = false;
    bool hasTexCoords = false;
    bool hasNormals = false;
    int cursor = 0;
    int drawCount = 0;
    bool dirty = true;
    int uploads = 0;
};

}  // namespace util
