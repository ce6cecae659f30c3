// What the last debug dump left, and where.
import "./DebugNote.css";

export default function DebugNote({ note, onOpenFolder }) {
  return (
    <div className="debug-note" role="status">
      {note.text}
      {note.dir ? (
        <>
          {" "}
          <span className="debug-note__dir">{note.dir}</span>{" "}
          <button type="button" className="alerts__where" onClick={() => onOpenFolder(note.dir)}>
            Open folder
          </button>
        </>
      ) : null}
    </div>
  );
}
