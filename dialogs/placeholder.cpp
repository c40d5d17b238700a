// Keeps the library non-empty until its sources land.
namespace lexorin::dialogs { void placeholder() {} }
