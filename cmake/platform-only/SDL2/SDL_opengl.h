// Only platform/ talks to SDL, OpenGL, EGL and OpenAL: call the platform service instead.
#error "SDL2/SDL_opengl.h is for platform/ only"
