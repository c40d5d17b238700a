// Keeps the library non-empty before the browser pane and media player land.
namespace lexorin::web { void placeholder() {} }
