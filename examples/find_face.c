/*
 * A host for libmirrowin.so in C: finds the face in one frame.
 *
 *   find_face MODEL_DIR FRAME.pgm
 *
 * MODEL_DIR holds fssd_100_8bit_gray_4orient_rc1_v2.tflite and
 * fssd_anchors_v2.pb; FRAME.pgm is a binary 8-bit PGM whose width is a
 * multiple of 4. Prints the face's box, in the 640x480 space the library
 * reports in and in the frame's own pixels, and exits with 0 when a face
 * came back, 1 when none did, 2 on an error.
 *
 * The library takes frames on the caller's thread and answers on one of its
 * own: each face comes to the output callback as a serialized
 * graph_runner.face.FaceOutput (face_output.proto, decoded here with
 * protobuf-c). A frame without a face gets no answer, so the host waits a
 * while after stopping the graph.
 */
#include <errno.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <mirrowin/prebuilt_runner.h>

#include "face_output.pb-c.h"

struct answer {
  pthread_mutex_t mutex;
  pthread_cond_t arrived;
  int found;
  int64_t timestamp;
  int32_t left, top, width, height;
};

/* Runs on a thread of the library; the bytes are valid during the call. */
static void on_output(void* cookie, int32_t stream_index, int64_t timestamp,
                      const uint8_t* data, size_t size) {
  struct answer* answer = cookie;
  GraphRunner__Face__FaceOutput* face;
  (void)stream_index;
  face = graph_runner__face__face_output__unpack(NULL, size, data);
  if (face == NULL) return;
  pthread_mutex_lock(&answer->mutex);
  if (face->box != NULL && !answer->found) {
    answer->found = 1;
    answer->timestamp = timestamp;
    answer->left = face->box->left;
    answer->top = face->box->top;
    answer->width = face->box->width;
    answer->height = face->box->height;
    pthread_cond_signal(&answer->arrived);
  }
  pthread_mutex_unlock(&answer->mutex);
  graph_runner__face__face_output__free_unpacked(face, NULL);
}

/* A binary PGM of at most 8192 x 8192 grey bytes, or NULL. */
static unsigned char* read_pgm(const char* path, int* width, int* height) {
  FILE* file = fopen(path, "rb");
  unsigned char* pixels = NULL;
  int maxval = 0;
  if (file == NULL) {
    fprintf(stderr, "find_face: %s: %s\n", path, strerror(errno));
    return NULL;
  }
  if (fscanf(file, "P5 %d %d %d", width, height, &maxval) != 3 ||
      fgetc(file) == EOF || *width <= 0 || *height <= 0 || *width > 8192 ||
      *height > 8192 || maxval != 255) {
    fprintf(stderr, "find_face: %s: not an 8-bit binary PGM file\n", path);
  } else {
    const size_t size = (size_t)*width * (size_t)*height;
    pixels = malloc(size);
    if (pixels != NULL && fread(pixels, 1, size, file) != size) {
      fprintf(stderr, "find_face: %s: truncated\n", path);
      free(pixels);
      pixels = NULL;
    }
  }
  fclose(file);
  return pixels;
}

static void print_error(const char* what) {
  char message[1024];
  size_t length = 0;
  if (PrebuiltTavelcorRunner_GetErrorMessage(message, sizeof message - 1,
                                             &length) != 0 ||
      length >= sizeof message) {
    length = 0;
  }
  message[length] = '\0';
  fprintf(stderr, "find_face: %s: %s\n", what, message);
}

int main(int argc, char** argv) {
  struct answer answer = {PTHREAD_MUTEX_INITIALIZER, PTHREAD_COND_INITIALIZER,
                          0, 0, 0, 0, 0, 0};
  struct timespec deadline;
  unsigned char* pixels;
  int width, height;
  if (argc != 3) {
    fprintf(stderr, "usage: find_face MODEL_DIR FRAME.pgm\n");
    return 2;
  }
  pixels = read_pgm(argv[2], &width, &height);
  if (pixels == NULL) return 2;

  /* The model directory; without one the library reads /data/test. */
  PrebuiltTavelcorRunner_SetBaseDirectoryName(argv[1], strlen(argv[1]));
  PrebuiltTavelcorRunner_SetOutputStreamCallback(&on_output);
  /* One start per process: a second one answers 3. */
  if (PrebuiltTavelcorRunner_StartGraphExecution(&answer) !=
      PREBUILT_RUNNER_OK) {
    print_error("the graph did not start");
    free(pixels);
    return 2;
  }
  /* Timestamps are microseconds and must increase from frame to frame. */
  if (PrebuiltTavelcorRunner_SetInputStreamPixelData(
          0, 0, pixels, width, height, width,
          PREBUILT_RUNNER_PIXEL_FORMAT_GRAY8) != PREBUILT_RUNNER_OK) {
    print_error("the frame was refused");
    PrebuiltTavelcorRunner_ResetGraph();
    free(pixels);
    return 2;
  }
  /* No more frames; the one inside goes on to its answer. */
  PrebuiltTavelcorRunner_StopGraphExecution(true);

  clock_gettime(CLOCK_REALTIME, &deadline);
  deadline.tv_sec += 5;
  pthread_mutex_lock(&answer.mutex);
  while (!answer.found &&
         pthread_cond_timedwait(&answer.arrived, &answer.mutex, &deadline) == 0) {
  }
  pthread_mutex_unlock(&answer.mutex);
  /* Waits for the graph's threads: no callback comes after this. */
  PrebuiltTavelcorRunner_ResetGraph();
  free(pixels);

  if (!answer.found) {
    printf("no face in %s\n", argv[2]);
    return 1;
  }
  printf("face at %lld us: box (%d, %d, %d, %d) in 640x480, "
         "(%d, %d, %d, %d) in the frame's %dx%d pixels\n",
         (long long)answer.timestamp, answer.left, answer.top, answer.width,
         answer.height, answer.left * width / 640, answer.top * height / 480,
         answer.width * width / 640, answer.height * height / 480, width,
         height);
  return 0;
}
