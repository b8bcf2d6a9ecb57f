// The page's functions that the web backend needs from emscripten's own library and that
// nothing else pulls in: SDL's audio resumes its context through autoResumeAudioContext and calls
// back through dynCall.
mergeInto(LibraryManager.library, {
  zb_web_library__deps: ['$autoResumeAudioContext', '$dynCall'],
  zb_web_library: function() {},
});
